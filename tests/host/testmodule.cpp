// A tiny instrument module for testing the host without the synthesizer:
// its output shows exactly which events and parameter values reached it and
// at which frame. It names itself like the real module so that the renderer
// accepts it (unless KELMORA_TEST_MODULE_NAME renames it).
//
// Parameters: 0 "level" (continuous, plain 0..2, default plain 1) and
// 1 "steps" (stepped, 0..4, default 2). State: level (normalized) as a
// little-endian double, then steps as a little-endian uint32: 12 bytes.
//
// Output: at a note-on's offset left gets the velocity and right pitch/128;
// at a note-off's offset right gets -noteId/1000; on every frame while notes
// are held left gets 0.25 x plain level x steps for each held note.

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

// The SDK sources compiled here leave this interface id to the module.
namespace Steinberg {
DEF_CLASS_IID(IPlugView)
}

namespace {

// The factory lists both ids and createInstance matches against them, while the processor names
// the controller id as its partner, so a change here reaches all three places.
const FUID processorUid(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const FUID controllerUid(0x55555555, 0x66666666, 0x77777777, 0x88888888);

constexpr ParamID levelId = 0;
constexpr ParamID stepsId = 1;
// Doubles as the step count given to the controller and as the scale between plain and normalized:
// plain 3 is 3 / 4 = 0.75 normalized.
constexpr int32 maxSteps = 4;

// What the host did, in order, for tests to read through testModuleLog.
std::string callLog;
int entryCount = 0;

// Ends each entry with a semicolon, so a log starts like "ModuleEntry;component.initialize;" and
// tests can compare order as plain text.
void log(const char *what)
{
  callLog += what;
  callLog += ';';
}

// Tests make one step fail by naming it in KELMORA_TEST_MODULE_FAULT.
bool faulty(const char *step)
{
  // Read afresh on each call, so a test can move the fault to another step while the module stays
  // loaded. The match is exact, which allows one faulty step at a time.
  const char *fault = std::getenv("KELMORA_TEST_MODULE_FAULT");
  return fault != nullptr && std::strcmp(fault, step) == 0;
}

// The state both halves agree on: the processor keeps one as its live values, and the controller
// decodes the same bytes into a temporary. Level is held normalized but steps plain, so the two
// need different conversions.
struct Values {
  double level = 0.5; // normalized; plain = 2 x level
  uint32 steps = 2;

  tresult read(IBStream *stream)
  {
    IBStreamer s(stream, kLittleEndian);
    double l = 0;
    uint32 st = 0;
    // Both fields go into locals first, so a stream that ends early leaves the current values
    // untouched.
    if (!s.readDouble(l) || !s.readInt32u(st)) return kResultFalse;
    level = l;
    // Clamping keeps steps / maxSteps at 1 or below for the controller; a stored 9 becomes 4.
    steps = st > uint32(maxSteps) ? uint32(maxSteps) : st;
    return kResultOk;
  }
  // Must write the same fields in the same order and byte order as read, since the controller also
  // decodes this output.
  tresult write(IBStream *stream) const
  {
    IBStreamer s(stream, kLittleEndian);
    return s.writeDouble(level) && s.writeInt32u(steps) ? kResultOk : kResultFalse;
  }
};

// The audio half. Parameter values and the count of held notes persist between process calls, so a
// note begun in one block keeps sounding in the next until a note-off or a setActive call.
class TestProcessor : public Component, public IAudioProcessor {
public:
  TestProcessor() { setControllerClass(controllerUid); }

  tresult PLUGIN_API initialize(FUnknown *context) override
  {
    log("component.initialize");
    // Logged before the fault check, so the failing call still shows in the log. The base class is
    // not initialized and no buses exist after this return.
    if (faulty("component.initialize")) return kResultFalse;
    tresult result = Component::initialize(context);
    if (result != kResultOk) return result;
    // The new bus starts with one reference, which owned takes over without adding another, so the
    // bus list ends up as its owner.
    audioOutputs.push_back(
      owned<Bus>(new AudioBus(STR16("Out"), kMain, BusInfo::kDefaultActive, SpeakerArr::kStereo)));
    eventInputs.push_back(
      owned<Bus>(new EventBus(STR16("Events"), kMain, BusInfo::kDefaultActive, 1)));
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override
  {
    log("component.terminate");
    return Component::terminate();
  }
  tresult PLUGIN_API setActive(TBool state) override
  {
    log(state ? "setActive(1)" : "setActive(0)");
    // The fault applies to activation alone; deactivating still succeeds, which lets a host clean
    // up after the failure.
    if (state && faulty("setActive")) return kResultFalse;
    // Cleared in both directions, so notes left hanging by one run do not sound in the next.
    held = 0;
    return kResultOk;
  }
  tresult PLUGIN_API connect(IConnectionPoint *other) override
  {
    log("component.connect");
    return Component::connect(other);
  }
  tresult PLUGIN_API disconnect(IConnectionPoint *other) override
  {
    log("component.disconnect");
    return Component::disconnect(other);
  }
  tresult PLUGIN_API setState(IBStream *state) override { return values.read(state); }
  tresult PLUGIN_API getState(IBStream *state) override { return values.write(state); }

  tresult PLUGIN_API setBusArrangements(SpeakerArrangement *, int32, SpeakerArrangement *,
                                        int32) override
  {
    // The layout is fixed: each proposal is refused, and getBusArrangement answers stereo whatever
    // bus is asked about.
    return kResultFalse;
  }
  tresult PLUGIN_API getBusArrangement(BusDirection, int32,
                                       SpeakerArrangement &arrangement) override
  {
    arrangement = SpeakerArr::kStereo;
    return kResultOk;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override
  {
    return size == kSample32 ? kResultTrue : kResultFalse;
  }
  uint32 PLUGIN_API getLatencySamples() override { return 0; }
  tresult PLUGIN_API setupProcessing(ProcessSetup &setup) override
  {
    log("setupProcessing");
    if (faulty("setupProcessing")) return kResultFalse;
    // process writes through channelBuffers32, so other sample sizes have to be turned down here
    // and in canProcessSampleSize.
    return setup.symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API setProcessing(TBool state) override
  {
    log(state ? "setProcessing(1)" : "setProcessing(0)");
    return kResultOk;
  }
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  tresult PLUGIN_API process(ProcessData &data) override
  {
    // Parameters are applied before the output checks below, so a call with no samples or no
    // outputs still updates the values.
    if (auto *changes = data.inputParameterChanges) {
      for (int32 i = 0; i < changes->getParameterCount(); ++i) {
        IParamValueQueue *queue = changes->getParameterData(i);
        int32 offset = 0;
        ParamValue value = 0;
        // Takes the last point of the queue and ignores its offset, so the block's final value
        // holds from frame 0. A queue whose point cannot be read leaves the old value.
        if (queue == nullptr ||
            queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
          continue;
        if (queue->getParameterId() == levelId) values.level = value;
        // Adding 0.5 rounds to the nearest step: 0.75 gives 3.5 and truncates to 3, while 0.6
        // gives 2.9 and truncates to 2.
        if (queue->getParameterId() == stepsId) values.steps = uint32(value * maxSteps + 0.5);
      }
    }
    if (data.numSamples <= 0 || data.numOutputs < 1 || data.outputs[0].numChannels != 2)
      return kResultOk;
    float *left = data.outputs[0].channelBuffers32[0];
    float *right = data.outputs[0].channelBuffers32[1];
    // The loop below accumulates with += and -=, so both channels must start at zero.
    for (int32 i = 0; i < data.numSamples; ++i) left[i] = right[i] = 0.0f;

    int32 count = data.inputEvents ? data.inputEvents->getEventCount() : 0;
    int32 index = 0;
    int32 frame = 0;
    // Level is normalized, hence the factor 2. With the defaults, 0.25 x 2 x 0.5 x 2 = 0.5 for
    // each held note.
    const float hold = float(0.25 * 2.0 * values.level * values.steps);
    for (; frame < data.numSamples; ++frame) {
      // The index carries over from frame to frame, so an event is consumed once. This relies on
      // events sorted by offset: one that comes late in the list is applied at the current frame,
      // not its own.
      for (; index < count; ++index) {
        Event e{};
        if (data.inputEvents->getEvent(index, e) != kResultOk) continue;
        if (e.sampleOffset > frame) break;
        if (e.type == Event::kNoteOnEvent) {
          left[frame] += e.noteOn.velocity;
          right[frame] += e.noteOn.pitch / 128.0f;
          ++held;
        } else if (e.type == Event::kNoteOffEvent) {
          // Note id 7 adds -0.007 to the right channel, while an id of -1 adds +0.001.
          right[frame] -= e.noteOff.noteId / 1000.0f;
          // Note-offs are counted, not matched by id; the guard stops a stray one from driving the
          // count below zero.
          if (held > 0) --held;
        }
      }
      // Added after the frame's events, so a note sounds on its note-on frame and is silent on its
      // note-off frame. A first note at velocity 0.8 with default values gives 0.8 + 0.5 = 1.3 on
      // the left.
      left[frame] += hold * float(held);
    }
    return kResultOk;
  }

  // These macros add IAudioProcessor to the interfaces the object answers for and leave other ids
  // and the reference count to Component.
  OBJ_METHODS(TestProcessor, Component)
  DEFINE_INTERFACES
  DEF_INTERFACE(IAudioProcessor)
  END_DEFINE_INTERFACES(Component)
  REFCOUNT_METHODS(Component)

private:
  Values values;
  int held = 0;
};

// The edit half. It takes its values from the processor's saved state and also maps a MIDI
// controller to a parameter.
class TestController : public EditController, public IMidiMapping {
public:
  tresult PLUGIN_API initialize(FUnknown *context) override
  {
    log("controller.initialize");
    if (faulty("controller.initialize")) return kResultFalse;
    tresult result = EditController::initialize(context);
    if (result != kResultOk) return result;
    // The defaults must agree with Values: plain 1 in 0..2 is normalized 0.5, and the 0.5 given
    // for steps is plain 2 of 4.
    parameters.addParameter(new RangeParameter(STR16("level"), levelId, nullptr, 0.0, 2.0, 1.0));
    parameters.addParameter(STR16("steps"), nullptr, maxSteps, 0.5, ParameterInfo::kCanAutomate,
                            stepsId);
    return kResultOk;
  }
  tresult PLUGIN_API terminate() override
  {
    log("controller.terminate");
    return EditController::terminate();
  }
  tresult PLUGIN_API connect(IConnectionPoint *other) override
  {
    log("controller.connect");
    return EditController::connect(other);
  }
  tresult PLUGIN_API disconnect(IConnectionPoint *other) override
  {
    log("controller.disconnect");
    return EditController::disconnect(other);
  }
  tresult PLUGIN_API setComponentHandler(IComponentHandler *handler) override
  {
    log(handler ? "setComponentHandler" : "setComponentHandler(null)");
    return EditController::setComponentHandler(handler);
  }
  tresult PLUGIN_API setComponentState(IBStream *state) override
  {
    log("setComponentState");
    Values v;
    // Decoding into a temporary means a null or short stream fails before a parameter changes or
    // an edit is reported.
    if (state == nullptr || v.read(state) != kResultOk) return kResultFalse;
    setParamNormalized(levelId, v.level);
    // The cast avoids integer division, which would turn 3 / 4 into 0 instead of 0.75.
    setParamNormalized(stepsId, double(v.steps) / maxSteps);
    // Report an edit so that the host's handler has something to record.
    beginEdit(levelId);
    performEdit(levelId, v.level);
    endEdit(levelId);
    return kResultOk;
  }
  tresult PLUGIN_API getMidiControllerAssignment(int32, int16, CtrlNumber number,
                                                 ParamID &id) override
  {
    // Bus and channel are ignored, so the volume controller drives level on all of them.
    if (number != ControllerNumbers::kCtrlVolume) return kResultFalse;
    id = levelId;
    return kResultOk;
  }

  OBJ_METHODS(TestController, EditController)
  DEFINE_INTERFACES
  DEF_INTERFACE(IMidiMapping)
  END_DEFINE_INTERFACES(EditController)
  REFCOUNT_METHODS(EditController)
};

class TestFactory : public IPluginFactory2 {
public:
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo *info) override
  {
    *info = {};
    std::strcpy(info->vendor, "Vornap");
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 2; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo *info) override
  {
    PClassInfo2 full;
    // The shorter record is copied from the fuller one, so the two listings cannot disagree and
    // the index is checked in one place.
    if (getClassInfo2(index, &full) != kResultOk) return kInvalidArgument;
    *info = {};
    std::memcpy(info->cid, full.cid, sizeof(TUID));
    info->cardinality = full.cardinality;
    std::strcpy(info->category, full.category);
    std::strcpy(info->name, full.name);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2 *info) override
  {
    if (index < 0 || index > 1) return kInvalidArgument;
    *info = {};
    const bool processor = index == 0;
    std::memcpy(info->cid, (processor ? processorUid : controllerUid).toTUID(), sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    std::strcpy(info->category, processor ? kVstAudioEffectClass : kVstComponentControllerClass);
    // Tests rename the instrument to see the renderer refuse it.
    const char *rename = std::getenv("KELMORA_TEST_MODULE_NAME");
    std::strcpy(info->name, processor ? (rename ? rename : "Kelmora") : "KelmoraController");
    std::strcpy(info->subCategories, processor ? "Instrument|Synth" : "");
    std::strcpy(info->version, "0.0.1");
    std::strcpy(info->sdkVersion, kVstVersionString);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void **obj) override
  {
    *obj = nullptr;
    FUnknown *object = nullptr;
    if (FUID::fromTUID(*reinterpret_cast<const TUID *>(cid)) == processorUid)
      object = static_cast<IAudioProcessor *>(new TestProcessor);
    else if (FUID::fromTUID(*reinterpret_cast<const TUID *>(cid)) == controllerUid) {
      // Creation is logged only when it is made to fail; a normal creation leaves no entry.
      if (faulty("controller.create")) {
        log("controller.create");
        return kNoInterface;
      }
      object = static_cast<IEditController *>(new TestController);
    }
    if (object == nullptr) return kNoInterface;
    // A successful query takes its own reference, so the release drops the one from creation and
    // the caller is left as sole owner. If the interface is not supported, that release destroys
    // the object.
    const tresult result = object->queryInterface(iid, obj);
    object->release();
    return result;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void **obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      addRef();
      *obj = static_cast<IPluginFactory2 *>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++references; }
  // The factory is a static object, so reaching zero frees nothing; the count exists for tests to
  // check that the host gave back its references.
  uint32 PLUGIN_API release() override { return --references; }
  int references = 0;
};

TestFactory factory;

} // namespace

extern "C" {
SMTG_EXPORT_SYMBOL bool ModuleEntry(void *)
{
  ++entryCount;
  log("ModuleEntry");
  return true;
}
SMTG_EXPORT_SYMBOL bool ModuleExit()
{
  // Unloading is not logged, unlike ModuleEntry.
  --entryCount;
  return true;
}
SMTG_EXPORT_SYMBOL IPluginFactory *PLUGIN_API GetPluginFactory()
{
  // The caller receives a reference of its own and must release it.
  factory.addRef();
  return &factory;
}
// For tests: the calls the host made so far, and the factory's references.
SMTG_EXPORT_SYMBOL const char *testModuleLog() { return callLog.c_str(); }
SMTG_EXPORT_SYMBOL int testModuleFactoryReferences() { return factory.references; }
// Clearing, like further logging, can invalidate text obtained earlier from testModuleLog, so copy
// it first.
SMTG_EXPORT_SYMBOL void testModuleClearLog() { callLog.clear(); }
}
