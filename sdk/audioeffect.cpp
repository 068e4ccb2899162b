/*
 * Gives a processor its bus lists, its stored setup and default answers to the host's processing
 * calls. The add functions append to four lists, and the getters and arrangement calls look buses
 * up in them by index, so the order of adding fixes the index a host uses. A derived class
 * overrides what it handles itself, above all process, which here answers only kNotImplemented.
 */
#include "audioeffect.hpp"

namespace Steinberg {
namespace Vst {

AudioEffect::AudioEffect()
{
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = 1024;
  processSetup.sampleRate = 44100.0;
}

AudioBus *AudioEffect::addAudioInput(const TChar *name, SpeakerArrangement arr, BusType busType,
                                     int32 flags)
{
  auto bus = new AudioBus(name, busType, flags, arr);
  // The false tells IPtr not to add a reference: the list takes over the one that came with new.
  // The raw pointer returned below carries no reference of its own, so callers must not release
  // it.
  audioInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

AudioBus *AudioEffect::addAudioOutput(const TChar *name, SpeakerArrangement arr, BusType busType,
                                      int32 flags)
{
  auto bus = new AudioBus(name, busType, flags, arr);
  audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus *AudioEffect::addEventInput(const TChar *name, int32 channels, BusType busType,
                                     int32 flags)
{
  auto bus = new EventBus(name, busType, flags, channels);
  eventInputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

EventBus *AudioEffect::addEventOutput(const TChar *name, int32 channels, BusType busType,
                                      int32 flags)
{
  auto bus = new EventBus(name, busType, flags, channels);
  eventOutputs.push_back(IPtr<Vst::Bus>(bus, false));
  return bus;
}

namespace {
// FCast checks the class of the bus at run time, so a bus of another class gives null, just as an
// index outside the list does.
template<typename BusClass> BusClass *busAt(BusList &list, int32 index)
{
  if (index < 0 || size_t(index) >= list.size()) return nullptr;
  return FCast<BusClass>(list.at(size_t(index)).get());
}
} // namespace

AudioBus *AudioEffect::getAudioInput(int32 index) { return busAt<AudioBus>(audioInputs, index); }
AudioBus *AudioEffect::getAudioOutput(int32 index) { return busAt<AudioBus>(audioOutputs, index); }
EventBus *AudioEffect::getEventInput(int32 index) { return busAt<EventBus>(eventInputs, index); }
EventBus *AudioEffect::getEventOutput(int32 index) { return busAt<EventBus>(eventOutputs, index); }

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement *inputs, int32 numIns,
                                                   SpeakerArrangement *outputs, int32 numOuts)
{
  // Accepted only as a whole: one arrangement per existing audio bus.
  if (numIns < 0 || numOuts < 0) return kInvalidArgument;
  // Matching counts keep the loops below inside both arrays. With no inputs and one output, only
  // numIns 0 and numOuts 1 pass, and inputs may then be null.
  if (size_t(numIns) != audioInputs.size() || size_t(numOuts) != audioOutputs.size())
    return kResultFalse;
  if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
    return kInvalidArgument;

  // The checks all come before the first change, so a refused call leaves each bus as it was.
  for (int32 i = 0; i < numIns; ++i)
    if (auto bus = getAudioInput(i)) bus->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i)
    if (auto bus = getAudioOutput(i)) bus->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index,
                                                  SpeakerArrangement &arr)
{
  BusList *list = getBusList(kAudio, dir);
  if (list == nullptr || index < 0 || size_t(index) >= list->size()) return kInvalidArgument;
  if (auto bus = busAt<AudioBus>(*list, index)) {
    arr = bus->getArrangement();
    return kResultTrue;
  }
  // The index exists but the bus is not an AudioBus; arr stays untouched.
  return kResultFalse;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup &setup)
{
  // This call is virtual, so a class that overrides canProcessSampleSize also changes which setups
  // are accepted here. A refused setup leaves the previous one in processSetup.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool) { return kNotImplemented; }

tresult PLUGIN_API AudioEffect::process(ProcessData &) { return kNotImplemented; }

uint32 PLUGIN_API AudioEffect::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API AudioEffect::getProcessContextRequirements() { return 0; }

} // namespace Vst
} // namespace Steinberg
