#include "plugprocessor.hpp"
#include "engineselect.hpp"
#include "fuids.hpp"
#include "hostvaluemessage.hpp"
#include "instrset.hpp"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

  addAudioOutput(STR16("StereoOutput"), Vst::SpeakerArr::kStereo);
  addEventInput(STR16("EventInput"), 1);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(
  Vst::SpeakerArrangement *, int32, Vst::SpeakerArrangement *, int32)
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
  dsp->prepare(setup.sampleRate);
  bypassFadeLength = int64(bypassFadeSeconds * setup.sampleRate);
  bypassCounter = bypassFadeLength;
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API PlugProcessor::setActive(TBool state)
{
  if (state) {
    if (!dsp) return kNotInitialized;
    stateExchange.applyPending(dsp->parameters());
    dsp->prepare(processSetup.sampleRate);
  } else {
    if (dsp) dsp->reset();
    lastTransportState = 0;
  }
  return AudioEffect::setActive(state);
}

uint32 PLUGIN_API PlugProcessor::getProcessContextRequirements()
{
  return Vst::IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API PlugProcessor::notify(Vst::IMessage *message)
{
  if (message == nullptr || message->getMessageID() == nullptr
      || std::strcmp(message->getMessageID(), HostValueMessage::id) != 0)
    return AudioEffect::notify(message);

  Vst::IAttributeList *attributes = message->getAttributes();
  int64 id = -1;
  double value = 0.0;
  if (attributes == nullptr
      || attributes->getInt(HostValueMessage::parameterAttribute, id) != kResultOk
      || attributes->getFloat(HostValueMessage::valueAttribute, value) != kResultOk
      || id < 0 || id >= int64(ParameterID::ID_ENUM_LENGTH))
    return kInvalidArgument;

  std::lock_guard<std::mutex> lock(controlMutex);
  stateExchange.hostSet(ParameterID::ID(id), clampNormalized(value));
  return kResultOk;
}

tresult PlugProcessor::receiveText(const char8 *)
{
  return dsp ? kResultOk : kNotInitialized;
}

void PlugProcessor::applyParameterChanges(Vst::IParameterChanges &changes)
{
  auto &table = dsp->parameters().value;
  int32 queueCount = changes.getParameterCount();
  for (int32 index = 0; index < queueCount; ++index) {
    Vst::IParamValueQueue *queue = changes.getParameterData(index);
    if (queue == nullptr) continue;

    // Only the last point of a block counts; its offset is not used.
    int32 sampleOffset = 0;
    Vst::ParamValue value = 0.0;
    if (queue->getPoint(queue->getPointCount() - 1, sampleOffset, value) != kResultOk) continue;

    Vst::ParamID id = queue->getParameterId();
    if (id >= table.size()) continue;
    table[id]->setFromNormalized(value);
    stateExchange.hostChangeApplied(ParameterID::ID(id));
  }
}

void PlugProcessor::queueNoteEvents(Vst::IEventList &events, int32 length, bool engineRenders)
{
  // Every event plays inside the block that carries it: an offset at or past
  // the end plays at the last frame, a negative one (which the host should
  // never send) at the first. When the engine does not render (bypassed,
  // silent) a note-on is dropped and a note-off waits at the first frame of
  // the next rendered block, so that no held note hangs.
  auto frameOf = [&](const Vst::Event &event) {
    return engineRenders ? uint32(std::min(std::max(event.sampleOffset, 0), length - 1)) : 0u;
  };
  auto idOf = [](int32 noteId, int16 pitch) { return noteId == -1 ? int32(pitch) : noteId; };
  // A pitch far off the keyboard or a tuning that is not a number (or is
  // vast) makes the voice's frequency overflow and its output NaN. The sound
  // takes the pitch within 0..127 and the tuning within four octaves (what
  // per-note pitch bends use); the note id still comes from the host's pitch.
  static constexpr float maxTuningCents = 4800.0f;
  auto soundingPitch = [](int16 pitch) { return std::clamp<int16>(pitch, 0, 127); };
  auto soundingTuning = [](float cents) {
    return std::isfinite(cents) ? std::clamp(cents, -maxTuningCents, maxTuningCents) : 0.0f;
  };
  auto finiteOrZero = [](float x) { return std::isfinite(x) ? x : 0.0f; };

  uint32 noteOns = 0;
  uint32 noteOffs = 0;
  for (int32 index = 0; index < events.getEventCount(); ++index) {
    const bool noteOnsFull = !engineRenders || noteOns == maxNoteEventsPerBlock;
    const bool noteOffsFull = noteOffs == maxNoteEventsPerBlock || pendingNoteOffs == maxNoteEventsPerBlock;
    if (noteOnsFull && noteOffsFull) break; // nothing more would be passed on
    Vst::Event event{};
    if (events.getEvent(index, event) != kResultOk) continue;

    switch (event.type) {
      case Vst::Event::kNoteOnEvent: {
        if (!engineRenders || noteOns == maxNoteEventsPerBlock) break;
        ++noteOns;
        const auto &note = event.noteOn;
        dsp->queueNote(
          true, frameOf(event), idOf(note.noteId, note.pitch), soundingPitch(note.pitch),
          soundingTuning(note.tuning), finiteOrZero(note.velocity));
        break;
      }
      case Vst::Event::kNoteOffEvent: {
        if (noteOffs == maxNoteEventsPerBlock || pendingNoteOffs == maxNoteEventsPerBlock) break;
        ++noteOffs;
        if (!engineRenders) ++pendingNoteOffs;
        const auto &note = event.noteOff;
        dsp->queueNote(false, frameOf(event), idOf(note.noteId, note.pitch), 0, 0.0f, 0.0f);
        break;
      }
      default: break;
    }
  }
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
  if (!dsp) return kNotInitialized;
  GlobalParameter &table = dsp->parameters();

  stateExchange.applyPending(table);
  if (data.inputParameterChanges) applyParameterChanges(*data.inputParameterChanges);
  stateExchange.publish(table);

  if (const Vst::ProcessContext *context = data.processContext) {
    const uint64 playing = Vst::ProcessContext::kPlaying;
    const uint64 state = uint32(context->state);
    if ((state & playing) && !(lastTransportState & playing)) dsp->transportStarted();
    lastTransportState = state;
    tempo = float(context->tempo);
  }

  dsp->updateParameters(tempo);

  if (data.numOutputs <= 0 || data.outputs == nullptr || data.numSamples <= 0) return kResultOk;
  const Vst::AudioBusBuffers &bus = data.outputs[0];
  if (bus.numChannels != 2 || data.symbolicSampleSize == Vst::kSample64) return kResultOk;
  // A host that passes no buffers gets nothing written rather than a crash.
  if (bus.channelBuffers32 == nullptr || !bus.channelBuffers32[0] || !bus.channelBuffers32[1])
    return kResultOk;

  const bool renders = engineRenders();
  if (data.inputEvents) queueNoteEvents(*data.inputEvents, data.numSamples, renders);
  if (renders) pendingNoteOffs = 0; // this block plays every waiting event

  renderWithBypass(data.numSamples, bus.channelBuffers32[0], bus.channelBuffers32[1]);
  return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState(IBStream *state)
{
  if (!dsp) return kNotInitialized;
  if (state == nullptr) return kResultFalse;

  // Values before a short read stay applied, so decoding starts from the
  // values in effect now.
  std::lock_guard<std::mutex> lock(controlMutex);
  writeNormalized(stateExchange.current(), controlTable);
  tresult result = controlTable.setState(state);
  NormalizedTable restored;
  readNormalized(controlTable, restored);
  stateExchange.submit(restored);
  return result;
}

tresult PLUGIN_API PlugProcessor::getState(IBStream *state)
{
  if (!dsp) return kNotInitialized;
  if (state == nullptr) return kResultFalse;

  std::lock_guard<std::mutex> lock(controlMutex);
  writeNormalized(stateExchange.current(), controlTable);
  return controlTable.getState(state);
}

} // namespace Synth
} // namespace Steinberg
