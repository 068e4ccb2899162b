#include "plugprocessor.hpp"
#include "engineselect.hpp"
#include "fuids.hpp"
#include "guarded.hpp"
#include "hostvaluemessage.hpp"
#include "instrset.hpp"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Steinberg {
namespace Synth {

PlugProcessor::PlugProcessor() : PlugProcessor(createEngine(instrsetDetect())) {}

PlugProcessor::PlugProcessor(std::unique_ptr<DSPInterface> engine)
  : dsp(std::move(engine)), stateExchange(dsp->parameters())
{
  setControllerClass(ControllerUID);
}

PlugProcessor::~PlugProcessor() = default;

tresult PLUGIN_API PlugProcessor::initialize(FUnknown *context)
{
  tresult result = AudioEffect::initialize(context);
  if (result != kResultOk) return result;

  result = guarded([&] {
    addAudioOutput(STR16("StereoOutput"), Vst::SpeakerArr::kStereo);
    addEventInput(STR16("EventInput"), 1);
    return kResultOk;
  });
  // Without the memory for both buses nothing is left half made.
  if (result != kResultOk) terminate();
  return result;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(Vst::SpeakerArrangement *, int32,
                                                     Vst::SpeakerArrangement *, int32)
{
  // The instrument has one fixed stereo output.
  return kResultFalse;
}

tresult PLUGIN_API PlugProcessor::setupProcessing(Vst::ProcessSetup &setup)
{
  if (!dsp) return kNotInitialized;
  // Zero makes every sample NaN, and NaN, infinities or absurd rates would
  // reach integer conversions and buffer sizes: the previous setup stays.
  if (!(setup.sampleRate >= minSampleRate && setup.sampleRate <= maxSampleRate))
    return kResultFalse;

  // Processing is stopped here, so a restored state can be applied before
  // the engine prepares from its table.
  stateExchange.applyPending(dsp->parameters());
  if (const tresult prepared = prepareEngine(setup.sampleRate); prepared != kResultOk)
    return prepared;
  bypassFadeLength = int64(bypassFadeSeconds * setup.sampleRate);
  bypassCounter = bypassFadeLength;
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API PlugProcessor::setActive(TBool state)
{
  if (state) {
    if (!dsp) return kNotInitialized;
    stateExchange.applyPending(dsp->parameters());
    if (const tresult prepared = prepareEngine(processSetup.sampleRate); prepared != kResultOk)
      return prepared;
  } else {
    if (dsp) dsp->reset();
    lastTransportState = 0;
    pedal.forgetHeld(); // the engine's voices are free
  }
  return AudioEffect::setActive(state);
}

tresult PlugProcessor::prepareEngine(double sampleRate)
{
  const tresult result = guarded([&] {
    dsp->prepare(sampleRate);
    return kResultOk;
  });
  engineReady = result == kResultOk;
  pedal.forgetHeld(); // the engine's voices are free
  return result;
}

uint32 PLUGIN_API PlugProcessor::getProcessContextRequirements()
{
  return Vst::IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API PlugProcessor::notify(Vst::IMessage *message)
{
  return guarded([&] { return takeMessage(message); });
}

tresult PlugProcessor::takeMessage(Vst::IMessage *message)
{
  if (message == nullptr || message->getMessageID() == nullptr ||
      std::strcmp(message->getMessageID(), HostValueMessage::id) != 0)
    return AudioEffect::notify(message);

  Vst::IAttributeList *attributes = message->getAttributes();
  int64 id = -1;
  double value = 0.0;
  if (attributes == nullptr ||
      attributes->getInt(HostValueMessage::parameterAttribute, id) != kResultOk ||
      attributes->getFloat(HostValueMessage::valueAttribute, value) != kResultOk || id < 0 ||
      id >= int64(ParameterID::ID_ENUM_LENGTH))
    return kInvalidArgument;

  std::lock_guard<std::mutex> lock(controlMutex);
  stateExchange.hostSet(ParameterID::ID(id), clampNormalized(value));
  return kResultOk;
}

tresult PlugProcessor::receiveText(const char8 *) { return dsp ? kResultOk : kNotInitialized; }

Vst::IParamValueQueue *PlugProcessor::applyParameterChanges(Vst::IParameterChanges &changes)
{
  auto &table = dsp->parameters().value;
  Vst::IParamValueQueue *pedalChanges = nullptr;
  int32 queueCount = changes.getParameterCount();
  for (int32 index = 0; index < queueCount; ++index) {
    Vst::IParamValueQueue *queue = changes.getParameterData(index);
    if (queue == nullptr) continue;
    if (queue->getParameterId() == ParameterID::sustainPedal) {
      pedalChanges = queue; // played with the notes, point by point
      continue;
    }

    // Only the last point of a block counts; its offset is not used.
    int32 sampleOffset = 0;
    Vst::ParamValue value = 0.0;
    if (queue->getPoint(queue->getPointCount() - 1, sampleOffset, value) != kResultOk) continue;

    Vst::ParamID id = queue->getParameterId();
    if (id >= table.size()) continue;
    table[id]->setFromNormalized(value);
    stateExchange.hostChangeApplied(ParameterID::ID(id));
  }
  return pedalChanges;
}

namespace {

// The sustain pedal's points of one block, in their order. Past
// maxPedalPoints only the first ones and the last are read: the work stays
// bounded and the pedal ends where the host left it.
class PedalPoints {
public:
  explicit PedalPoints(Vst::IParamValueQueue *queue)
    : queue(queue), count(queue != nullptr ? queue->getPointCount() : 0)
  {
  }

  // The next point at or before the offset, if there is one.
  bool next(int32 upToOffset, int32 &offset, bool &pressed)
  {
    constexpr int32 maxPedalPoints = 64;
    // A pedal is down from the controller value 64 on (64 / 127 normalized).
    constexpr Vst::ParamValue pressedFrom = 0.5;

    while (index < count) {
      if (read == maxPedalPoints - 1) index = std::max(index, count - 1);
      int32 at = 0;
      Vst::ParamValue value = 0.0;
      if (queue->getPoint(index, at, value) != kResultOk) {
        ++index;
        ++read;
        continue;
      }
      if (at > upToOffset) return false;
      ++index;
      ++read;
      offset = at;
      pressed = value >= pressedFrom;
      return true;
    }
    return false;
  }

private:
  Vst::IParamValueQueue *queue;
  int32 count;
  int32 index = 0;
  int32 read = 0;
};

// A host's note without an id is known by its pitch.
int32 idOf(int32 noteId, int16 pitch) { return noteId == -1 ? int32(pitch) : noteId; }

// A pitch far off the keyboard or a tuning that is not a number (or is vast)
// makes the voice's frequency overflow and its output NaN. The sound takes
// the pitch within 0..127 and the tuning within four octaves (what per-note
// pitch bends use); the note id still comes from the host's pitch.
int16 soundingPitch(int16 pitch) { return std::clamp<int16>(pitch, 0, 127); }

float soundingTuning(float cents)
{
  constexpr float maxTuningCents = 4800.0f;
  return std::isfinite(cents) ? std::clamp(cents, -maxTuningCents, maxTuningCents) : 0.0f;
}

float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

} // namespace

void PlugProcessor::releaseHeldNotes(uint32 frame)
{
  pedal.releaseAll([&](int32 noteId) { dsp->queueNote(false, frame, noteId, 0, 0.0f, 0.0f); });
}

void PlugProcessor::queueNoteEvents(Vst::IEventList *events, Vst::IParamValueQueue *pedalChanges,
                                    int32 length, bool engineRenders, bool bypassed)
{
  // Every event plays inside the block that carries it: an offset at or past
  // the end plays at the last frame, a negative one (which the host should
  // never send) at the first. When the engine does not render (bypassed,
  // silent) a note-on is dropped and a note-off waits at the first frame of
  // the next rendered block, so that no held note hangs.
  auto frameAt = [&](int32 offset) {
    return engineRenders ? uint32(std::min(std::max(offset, 0), length - 1)) : 0u;
  };
  auto frameOf = [&](const Vst::Event &event) { return frameAt(event.sampleOffset); };

  // The pedal moves at its points' frames, before the notes of the same
  // frame; coming up it sends the held note-offs there. While bypassed it
  // holds nothing.
  PedalPoints pedalPoints(pedalChanges);
  auto movePedalUpTo = [&](int32 offset) {
    int32 at = 0;
    bool pressed = false;
    while (pedalPoints.next(offset, at, pressed))
      pedal.move(pressed,
                 [&](int32 noteId) { dsp->queueNote(false, frameAt(at), noteId, 0, 0.0f, 0.0f); });
  };

  uint32 noteOns = 0;
  uint32 noteOffs = 0;
  for (int32 index = 0; events != nullptr && index < events->getEventCount(); ++index) {
    const bool noteOnsFull = !engineRenders || noteOns == maxNoteEventsPerBlock;
    const bool noteOffsFull =
      noteOffs == maxNoteEventsPerBlock || pendingNoteOffs == maxNoteEventsPerBlock;
    if (noteOnsFull && noteOffsFull) break; // nothing more would be passed on
    Vst::Event event{};
    if (events->getEvent(index, event) != kResultOk) continue;
    movePedalUpTo(event.sampleOffset);

    switch (event.type) {
    case Vst::Event::kNoteOnEvent: {
      if (!engineRenders || noteOns == maxNoteEventsPerBlock) break;
      ++noteOns;
      const auto &note = event.noteOn;
      const int32 noteId = idOf(note.noteId, note.pitch);
      pedal.struck(noteId);
      dsp->queueNote(true, frameOf(event), noteId, soundingPitch(note.pitch),
                     soundingTuning(note.tuning), finiteOrZero(note.velocity));
      break;
    }
    case Vst::Event::kNoteOffEvent: {
      if (noteOffs == maxNoteEventsPerBlock || pendingNoteOffs == maxNoteEventsPerBlock) break;
      ++noteOffs;
      if (!engineRenders) ++pendingNoteOffs;
      const auto &note = event.noteOff;
      const int32 noteId = idOf(note.noteId, note.pitch);
      const uint32 frame = frameOf(event);
      auto noteOff = [&](int32 id) { dsp->queueNote(false, frame, id, 0, 0.0f, 0.0f); };
      if (!bypassed && pedal.hold(noteId, noteOff)) break;
      noteOff(noteId);
      break;
    }
    default: break;
    }
  }
  movePedalUpTo(std::numeric_limits<int32>::max());
}

bool PlugProcessor::engineRenders() const
{
  const bool bypass = dsp->parameters().value[ParameterID::bypass]->getInt() != 0;
  return !(bypass && bypassCounter <= 0);
}

void PlugProcessor::renderWithBypass(int64 length, float *out0, float *out1)
{
  const bool bypass = dsp->parameters().value[ParameterID::bypass]->getInt() != 0;
  const float fadeLength = float(bypassFadeLength);

  if (bypass) {
    if (bypassCounter <= 0) {
      std::fill(out0, out0 + length, 0.0f);
      std::fill(out1, out1 + length, 0.0f);
      return;
    }
    dsp->render(uint64_t(length), out0, out1);
    for (int64 i = 0; i < length; ++i) {
      if (bypassCounter > 0) --bypassCounter;
      const float gain = float(bypassCounter) / fadeLength;
      out0[i] *= gain;
      out1[i] *= gain;
    }
    return;
  }

  dsp->render(uint64_t(length), out0, out1);
  if (bypassCounter >= bypassFadeLength) return;
  for (int64 i = 0; i < length; ++i) {
    if (bypassCounter < bypassFadeLength) ++bypassCounter;
    const float gain = float(bypassCounter) / fadeLength;
    out0[i] *= gain;
    out1[i] *= gain;
  }
}

tresult PLUGIN_API PlugProcessor::process(Vst::ProcessData &data)
{
  return guarded([&] { return processBlock(data); });
}

namespace {

// The stereo 32-bit output the host passed, or null.
float *const *stereoOutput(const Vst::ProcessData &data)
{
  if (data.numOutputs <= 0 || data.outputs == nullptr || data.numSamples <= 0) return nullptr;
  const Vst::AudioBusBuffers &bus = data.outputs[0];
  if (bus.numChannels != 2 || data.symbolicSampleSize == Vst::kSample64) return nullptr;
  if (bus.channelBuffers32 == nullptr || !bus.channelBuffers32[0] || !bus.channelBuffers32[1])
    return nullptr;
  return bus.channelBuffers32;
}

} // namespace

tresult PlugProcessor::processBlock(Vst::ProcessData &data)
{
  if (!dsp) return kNotInitialized;
  // An engine whose preparation failed is silent until one succeeds.
  if (!engineReady) {
    if (float *const *out = stereoOutput(data)) {
      std::fill(out[0], out[0] + data.numSamples, 0.0f);
      std::fill(out[1], out[1] + data.numSamples, 0.0f);
    }
    return kNotInitialized;
  }
  GlobalParameter &table = dsp->parameters();

  const bool restored = stateExchange.applyPending(table);
  Vst::IParamValueQueue *pedalChanges = nullptr;
  if (data.inputParameterChanges) pedalChanges = applyParameterChanges(*data.inputParameterChanges);
  stateExchange.publish(table);

  // A restored state and bypass let go of every note the pedal holds.
  const bool bypassed = table.value[ParameterID::bypass]->getInt() != 0;
  if (restored || bypassed) releaseHeldNotes(0);

  if (const Vst::ProcessContext *context = data.processContext) {
    const uint64 playing = Vst::ProcessContext::kPlaying;
    const uint64 state = uint32(context->state);
    if ((state & playing) && !(lastTransportState & playing)) dsp->transportStarted();
    lastTransportState = state;
    tempo = float(context->tempo);
  }

  dsp->updateParameters(tempo);

  // Without usable output the block's notes are dropped; the pedal still
  // moves, and its held note-offs wait at the first frame of the next block.
  auto withoutAudio = [&] {
    queueNoteEvents(nullptr, pedalChanges, 0, false, bypassed);
    return kResultOk;
  };
  // A host that passes no buffers gets nothing written rather than a crash.
  float *const *out = stereoOutput(data);
  if (out == nullptr) return withoutAudio();

  const bool renders = engineRenders();
  queueNoteEvents(data.inputEvents, pedalChanges, data.numSamples, renders, bypassed);
  if (renders) pendingNoteOffs = 0; // this block plays every waiting event

  renderWithBypass(data.numSamples, out[0], out[1]);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState(IBStream *state)
{
  return guarded([&] { return restoreState(state); });
}

tresult PlugProcessor::restoreState(IBStream *state)
{
  if (!dsp) return kNotInitialized;
  if (state == nullptr) return kResultFalse;

  // Decoded in full before anything changes, as the controller does: a
  // damaged state loads nothing, so what plays stays what the editor shows.
  GlobalParameter incoming;
  if (incoming.setState(state) != kResultOk) {
    std::fprintf(stderr,
                 "Kelmora: the state is shorter than %zu bytes or unreadable; "
                 "nothing was loaded.\n",
                 stateSize);
    return kResultFalse;
  }
  NormalizedTable restored;
  readNormalized(incoming, restored);
  std::lock_guard<std::mutex> lock(controlMutex);
  stateExchange.submit(restored);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::getState(IBStream *state)
{
  return guarded([&] { return saveState(state); });
}

tresult PlugProcessor::saveState(IBStream *state)
{
  if (!dsp) return kNotInitialized;
  if (state == nullptr) return kResultFalse;

  std::lock_guard<std::mutex> lock(controlMutex);
  writeNormalized(stateExchange.current(), controlTable);
  return controlTable.getState(state);
}

} // namespace Synth
} // namespace Steinberg
