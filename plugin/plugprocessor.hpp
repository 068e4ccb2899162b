// The instrument's audio processor: drives one engine from the host's
// parameter changes, note events and transport, with a short ramp on bypass.
#pragma once

#include "audioeffect.hpp"
#include "dspinterface.hpp"
#include "guarded.hpp"
#include "parameter.hpp"
#include "stateexchange.hpp"
#include "sustainpedal.hpp"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <mutex>

namespace Steinberg {
namespace Synth {

class PlugProcessor : public Vst::AudioEffect {
public:
  // Chooses the engine build for this processor (see createEngine).
  PlugProcessor();
  ~PlugProcessor() override;

  // Null without the memory for the engine (tens of megabytes), which the
  // factory reports as kOutOfMemory. Every entry point a host calls answers
  // failures with a result code (see guarded.hpp).
  static FUnknown *createInstance(void *)
  {
    return guardedOr<FUnknown *>(
      nullptr, [] { return static_cast<Vst::IAudioProcessor *>(new PlugProcessor()); });
  }

  tresult PLUGIN_API initialize(FUnknown *context) override;
  tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement *inputs, int32 numIns,
                                        Vst::SpeakerArrangement *outputs, int32 numOuts) override;
  tresult PLUGIN_API setupProcessing(Vst::ProcessSetup &setup) override;
  tresult PLUGIN_API setActive(TBool state) override;
  tresult PLUGIN_API process(Vst::ProcessData &data) override;
  tresult PLUGIN_API setState(IBStream *state) override;
  tresult PLUGIN_API getState(IBStream *state) override;
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  uint32 PLUGIN_API getTailSamples() override { return 0; }
  uint32 PLUGIN_API getProcessContextRequirements() override;
  // The controller's host values (hostvaluemessage.hpp); other messages go
  // to the base.
  tresult PLUGIN_API notify(Vst::IMessage *message) override;
  tresult receiveText(const char8 *text) override;

protected:
  // For tests: a processor around a given engine.
  explicit PlugProcessor(std::unique_ptr<DSPInterface> engine);

  static constexpr double bypassFadeSeconds = 0.04;
  // Setups outside these rates are refused. Below one sample a second there
  // is no audio (and a denormal rate is zero once the engine holds it in
  // float); the fastest audio interfaces run at 768 kHz, and up to 10 MHz the
  // engine's rate-sized buffers stay small, while far beyond it its sample
  // counts overflow.
  static constexpr double minSampleRate = 1.0;
  static constexpr double maxSampleRate = 1e7;
  // Note-ons, and note-offs, a block passes to the engine at most; more are
  // dropped. Far above what any performance sends in one block, and it keeps
  // the engine's queue inside the room it makes at construction and the
  // work of one block bounded whatever a host sends.
  static constexpr uint32 maxNoteEventsPerBlock = 1024;

  int64 bypassCounter = 0;
  int64 bypassFadeLength = 1;
  uint64 lastTransportState = 0;
  float tempo = 120.0f;
  uint32 pendingNoteOffs = 0; // queued while the engine did not render
  // Holds at most its capacity of note-offs; released ones come on top of a
  // block's own, still well inside the engine's queue.
  SustainPedal pedal;
  bool engineReady = true; // false after a preparation that failed
  std::unique_ptr<DSPInterface> dsp;

private:
  // The engine prepared for the rate; false for engineReady when it failed.
  tresult prepareEngine(double sampleRate);
  // The bodies of process, setState, getState and notify.
  tresult processBlock(Vst::ProcessData &data);
  tresult restoreState(IBStream *state);
  tresult saveState(IBStream *state);
  tresult takeMessage(Vst::IMessage *message);
  // Writes the last value of each queue into the engine's table; returns the
  // sustain pedal's queue, if the block has one.
  Vst::IParamValueQueue *applyParameterChanges(Vst::IParameterChanges &changes);
  // The block's note events and pedal points, in the order of their frames.
  void queueNoteEvents(Vst::IEventList *events, Vst::IParamValueQueue *pedalChanges, int32 length,
                       bool engineRenders, bool bypassed);
  void releaseHeldNotes(uint32 frame);
  bool engineRenders() const;
  void renderWithBypass(int64 length, float *out0, float *out1);

  // Control-thread side of the state: decodes and encodes the state stream so
  // that the engine's table is only ever touched on the audio thread. Hosts
  // may save from a worker thread while restoring on another, so the control
  // side is serialised; the audio thread never takes this lock.
  std::mutex controlMutex;
  GlobalParameter controlTable;
  StateExchange stateExchange;
};

} // namespace Synth
} // namespace Steinberg
