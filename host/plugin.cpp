/*
 * Runs one plug-in through its whole life: creating and connecting its component and controller,
 * processing blocks, saving and loading state, and taking it all down. build sets a flag after
 * each step that needs undoing, and tearDown follows those flags. Audio needs prepare, then start,
 * then process; prepare is refused while running, so a new configuration needs stop first. State
 * loaded into the component is passed to a separate controller too, which keeps the two in step.
 */
#include "plugin.hpp"

#include "strings.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <algorithm>
#include <cstring>

namespace Kelmora::Host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A successful query has already added a reference for the caller, so owned takes that one over
// without adding another. A null object gives a null result.
template<typename I> IPtr<I> queryInterface(FUnknown *object)
{
  I *result = nullptr;
  if (object == nullptr ||
      object->queryInterface(I::iid, reinterpret_cast<void **>(&result)) != kResultOk)
    return IPtr<I>(nullptr);
  return owned(result);
}

template<typename I> IPtr<I> createInstance(IPluginFactory *factory, const TUID cid)
{
  void *object = nullptr;
  // A factory that reports success but yields no object counts as a failure too.
  if (factory->createInstance(cid, I::iid, &object) != kResultOk || object == nullptr)
    return IPtr<I>(nullptr);
  return owned(static_cast<I *>(object));
}

std::string describe(tresult result)
{
  switch (result) {
  case kResultOk: return "kResultOk";
  case kResultFalse: return "kResultFalse";
  case kInvalidArgument: return "kInvalidArgument";
  case kNotImplemented: return "kNotImplemented";
  case kInternalError: return "kInternalError";
  case kNotInitialized: return "kNotInitialized";
  case kOutOfMemory: return "kOutOfMemory";
  case kNoInterface: return "kNoInterface";
  default: return "result " + std::to_string(result);
  }
}

// Turns a result code into a Status whose text names the call, such as "getState failed
// (kNotImplemented)". Anything but kResultOk is a failure, kResultFalse included.
Status expectOk(tresult result, const std::string &what)
{
  if (result == kResultOk) return Status::ok();
  return Status::failure(what + " failed (" + describe(result) + ")");
}

} // namespace

Result<std::unique_ptr<Plugin>> Plugin::create(std::shared_ptr<Module> module,
                                               const TUID processorClass)
{
  try {
    // If build fails, the plug-in is destroyed on return, and its destructor undoes the steps
    // already taken.
    std::unique_ptr<Plugin> plugin(new Plugin);
    plugin->module_ = std::move(module);
    if (auto status = plugin->build(processorClass); !status) return status;
    return plugin;
  } catch (const std::exception &e) {
    return Result<std::unique_ptr<Plugin>>::failure(std::string("cannot create the plug-in: ") +
                                                    e.what());
  }
}

Status Plugin::build(const TUID processorClass)
{
  IPluginFactory *factory = module_->factory();
  hostContext_ = std::make_unique<HostApplication>();
  handler_ = std::make_unique<ComponentHandler>();

  component_ = createInstance<IComponent>(factory, processorClass);
  if (!component_) return Status::failure("the factory cannot create the processor component");
  processor_ = queryInterface<IAudioProcessor>(component_);
  if (!processor_) return Status::failure("the component is not an audio processor");

  if (auto status =
        expectOk(component_->initialize(hostContext_.get()), "initialising the component");
      !status)
    return status;
  // Set only after success, so that tearDown does not terminate a component that was not
  // initialised.
  componentInitialized_ = true;

  TUID controllerClass{};
  // A class the factory cannot create leaves controller_ null, just as a component that names none
  // does, and both cases go on to the fallback below.
  if (component_->getControllerClassId(controllerClass) == kResultOk)
    controller_ = createInstance<IEditController>(factory, controllerClass);
  if (!controller_) {
    // A component may be its own controller.
    controller_ = queryInterface<IEditController>(component_);
    controllerIsComponent_ = bool(controller_);
  }
  if (!controller_)
    return Status::failure("the component names no edit controller the factory can create");

  // When the two are one object it has been initialised above, and a second call would initialise
  // it twice.
  if (!controllerIsComponent_) {
    if (auto status =
          expectOk(controller_->initialize(hostContext_.get()), "initialising the controller");
        !status)
      return status;
    controllerInitialized_ = true;
  }
  // A refused handler is no error; the flag only tells tearDown whether there is one to remove.
  handlerSet_ = controller_->setComponentHandler(handler_.get()) == kResultOk;
  // Optional: without this interface midiAssignment finds nothing.
  midiMapping_ = queryInterface<IMidiMapping>(controller_);

  if (!controllerIsComponent_) {
    componentConnection_ = queryInterface<IConnectionPoint>(component_);
    controllerConnection_ = queryInterface<IConnectionPoint>(controller_);
    // Both sides must offer a connection point. Each is then given the other, so messages can pass
    // both ways.
    if (componentConnection_ && controllerConnection_) {
      componentConnection_->connect(controllerConnection_);
      controllerConnection_->connect(componentConnection_);
      connected_ = true;
    }
  }

  // Synchronise the controller with the component's initial state.
  auto state = saveState();
  if (!state) return state.status();
  if (!controllerIsComponent_) {
    // The stream wraps the saved bytes without copying them, so `state` must outlive the call.
    auto stream = owned(new MemoryStream(state->data(), TSize(state->size())));
    if (auto status = expectOk(controller_->setComponentState(stream),
                               "handing the component state to the controller");
        !status)
      return status;
  }
  return readParameters();
}

Status Plugin::readParameters()
{
  // A negative count is treated as none: the reserve is clamped to 0 and the loop does not run.
  const int32 count = controller_->getParameterCount();
  parameters_.clear();
  parameters_.reserve(size_t(std::max(count, 0)));
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    if (auto status = expectOk(controller_->getParameterInfo(i, info),
                               "getParameterInfo(" + std::to_string(i) + ")");
        !status)
      return status;
    // Title and units are String128 arrays, hence the 128 passed as their length.
    parameters_.push_back({info.id, toUtf8(info.title, 128), toUtf8(info.units, 128),
                           info.stepCount, info.defaultNormalizedValue, info.flags});
  }
  return Status::ok();
}

const ParameterEntry *Plugin::findParameter(const std::string &title) const
{
  // Of parameters that share a title, the first in the controller's order is found. The pointer is
  // valid until readParameters refills the list.
  for (const auto &entry : parameters_)
    if (entry.title == title) return &entry;
  return nullptr;
}

Status Plugin::prepare(const ProcessConfig &config)
{
  try {
    // The steps below replace the buffers and bus tables that process hands to the plug-in, so
    // processing has to be stopped.
    if (running_) return Status::failure("prepare while running");
    if (config.maxBlockSize < 1) return Status::failure("the block size must be at least 1");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(config.sampleRate > 0.0)) return Status::failure("the sample rate must be positive");
    if (processor_->canProcessSampleSize(kSample32) != kResultTrue)
      return Status::failure("the processor cannot process 32-bit samples");

    ProcessSetup setup{config.processMode, kSample32, config.maxBlockSize, config.sampleRate};
    if (auto status = expectOk(processor_->setupProcessing(setup), "setupProcessing"); !status)
      return status;
    config_ = config;

    // Buffers for every audio bus: the first output bus gets the caller's
    // buffers, the rest scratch space (inputs silent).
    scratch_.clear();
    // Handles one direction: activates each bus and gives each channel a zeroed block of
    // maxBlockSize samples. A failure on any bus ends the preparation with that bus's error.
    auto prepareBuses = [&](BusDirection direction, std::vector<AudioBusBuffers> &buses,
                            std::vector<std::vector<float *>> &pointers) -> Status {
      const int32 count = component_->getBusCount(kAudio, direction);
      buses.assign(size_t(std::max(count, 0)), AudioBusBuffers{});
      pointers.assign(buses.size(), {});
      for (int32 b = 0; b < count; ++b) {
        BusInfo info{};
        if (auto status =
              expectOk(component_->getBusInfo(kAudio, direction, b, info), "getBusInfo");
            !status)
          return status;
        if (auto status =
              expectOk(component_->activateBus(kAudio, direction, b, true), "activateBus");
            !status)
          return status;
        auto &channels = pointers[size_t(b)];
        channels.resize(size_t(std::max(info.channelCount, 0)), nullptr);
        for (auto &channel : channels) {
          scratch_.emplace_back(size_t(config.maxBlockSize), 0.0f);
          channel = scratch_.back().data();
        }
        buses[size_t(b)].numChannels = int32(channels.size());
        // The bus refers to the pointer table and does not copy it, so the table must not be
        // resized from here on; process changes its entries in place.
        buses[size_t(b)].channelBuffers32 = channels.data();
      }
      return Status::ok();
    };
    if (auto status = prepareBuses(kInput, inputBuses_, inputPointers_); !status) return status;
    if (auto status = prepareBuses(kOutput, outputBuses_, outputPointers_); !status) return status;
    // This is how many pointers process reads from its caller; a plug-in without an output bus
    // needs none.
    outputChannels_ = outputBuses_.empty() ? 0 : outputBuses_[0].numChannels;

    for (BusDirection direction : {kInput, kOutput}) {
      const int32 count = component_->getBusCount(kEvent, direction);
      // The result is ignored, so an event bus that refuses activation does not stop the
      // preparation.
      for (int32 b = 0; b < count; ++b) component_->activateBus(kEvent, direction, b, true);
    }
    prepared_ = true;
    return Status::ok();
  } catch (const std::exception &e) {
    return Status::failure(std::string("cannot prepare processing: ") + e.what());
  }
}

Status Plugin::start()
{
  if (!prepared_) return Status::failure("start before prepare");
  // A second start succeeds without calling the plug-in again.
  if (running_) return Status::ok();
  // Activation comes before setProcessing; stop goes through the two in the opposite order.
  if (auto status = expectOk(component_->setActive(true), "setActive(true)"); !status)
    return status;
  // Many processors answer setProcessing with kNotImplemented; hosts go on.
  const tresult processing = processor_->setProcessing(true);
  if (processing != kResultOk && processing != kNotImplemented) {
    // Undone here because running_ is still false, and stop would therefore do nothing.
    component_->setActive(false);
    return expectOk(processing, "setProcessing(true)");
  }
  running_ = true;
  return Status::ok();
}

Status Plugin::stop()
{
  if (!running_) return Status::ok();
  // Cleared first, so that even if deactivation fails, process refuses further blocks and tearDown
  // does not stop a second time. Only the result of setActive is reported.
  running_ = false;
  processor_->setProcessing(false);
  return expectOk(component_->setActive(false), "setActive(false)");
}

tresult Plugin::process(int32 frames, float *const *outputs, IParameterChanges *changes,
                        IEventList *events, ProcessContext *context)
{
  // The scratch buffers hold maxBlockSize samples, so a block may be shorter but not longer. With
  // a maximum of 512, 512 frames pass and 513 give kInvalidArgument; 0 frames are passed on to the
  // processor.
  if (!running_ || frames < 0 || frames > config_.maxBlockSize) return kInvalidArgument;
  if (!outputBuses_.empty()) {
    auto &channels = outputPointers_[0];
    // Writes the caller's pointers into the table the first bus already refers to, so nothing is
    // allocated. `outputs` must hold one pointer for each channel of that bus.
    for (size_t c = 0; c < channels.size(); ++c) channels[c] = outputs[c];
  }
  ProcessData data{};
  data.processMode = config_.processMode;
  data.symbolicSampleSize = kSample32;
  data.numSamples = frames;
  data.numInputs = int32(inputBuses_.size());
  data.numOutputs = int32(outputBuses_.size());
  data.inputs = inputBuses_.empty() ? nullptr : inputBuses_.data();
  data.outputs = outputBuses_.empty() ? nullptr : outputBuses_.data();
  data.inputParameterChanges = changes;
  // Parameter changes and events that the plug-in would send out are not collected; it gets null
  // for both.
  data.outputParameterChanges = nullptr;
  data.inputEvents = events;
  data.outputEvents = nullptr;
  data.processContext = context;
  return processor_->process(data);
}

Result<std::vector<char>> Plugin::saveState() const
{
  try {
    auto stream = owned(new MemoryStream);
    if (auto status = expectOk(component_->getState(stream), "getState"); !status) return status;
    // The bytes are copied out because the stream, and its memory with it, is released on return.
    return std::vector<char>(stream->getData(), stream->getData() + stream->getSize());
  } catch (const std::exception &e) {
    return Result<std::vector<char>>::failure(std::string("cannot save the state: ") + e.what());
  }
}

Status Plugin::loadState(const std::vector<char> &state)
{
  try {
    std::vector<char> copy(state); // MemoryStream wants writable memory
    auto componentStream = owned(new MemoryStream(copy.data(), TSize(copy.size())));
    if (auto status = expectOk(component_->setState(componentStream), "setState"); !status)
      return status;
    // A component that is its own controller has just received the state through setState.
    if (controllerIsComponent_) return Status::ok();
    // The controller gets a fresh stream over the same bytes, since reading has moved the position
    // of the first one.
    auto controllerStream = owned(new MemoryStream(copy.data(), TSize(copy.size())));
    return expectOk(controller_->setComponentState(controllerStream), "setComponentState");
  } catch (const std::exception &e) {
    return Status::failure(std::string("cannot load the state: ") + e.what());
  }
}

std::optional<ParamValue> Plugin::valueByString(ParamID id, const std::string &text) const
{
  // A local copy in UTF-16 is needed because the interface takes a pointer to writable characters.
  std::u16string wide = toUtf16(text);
  ParamValue value = 0.0;
  if (controller_->getParamValueByString(id, reinterpret_cast<TChar *>(wide.data()), value) !=
      kResultOk)
    return std::nullopt;
  return value;
}

std::string Plugin::stringByValue(ParamID id, ParamValue normalized) const
{
  String128 text{};
  // A failed conversion gives an empty string, which callers cannot tell from a value whose text
  // is empty.
  if (controller_->getParamStringByValue(id, normalized, text) != kResultOk) return {};
  return toUtf8(text, 128);
}

ParamValue Plugin::toPlain(ParamID id, ParamValue normalized) const
{
  return controller_->normalizedParamToPlain(id, normalized);
}

std::optional<ParamID> Plugin::midiAssignment(int16 channel, CtrlNumber controller) const
{
  // Asks about event bus 0 only. Nothing is returned both when the plug-in has no MIDI mapping and
  // when the controller number is not assigned on that channel.
  ParamID id = 0;
  if (!midiMapping_ ||
      midiMapping_->getMidiControllerAssignment(0, channel, controller, id) != kResultOk)
    return std::nullopt;
  return id;
}

void Plugin::tearDown()
{
  // Undoes start and build in reverse: processing stops, the two sides let go of each other, the
  // handler is removed, and the controller is terminated before the component. The flags are
  // cleared on the way, so a second call does nothing.
  if (running_) stop();
  if (connected_) {
    componentConnection_->disconnect(controllerConnection_);
    controllerConnection_->disconnect(componentConnection_);
    connected_ = false;
  }
  if (handlerSet_) controller_->setComponentHandler(nullptr);
  handlerSet_ = false;
  if (controllerInitialized_) controller_->terminate();
  if (componentInitialized_) component_->terminate();
  controllerInitialized_ = componentInitialized_ = false;
  // The references are dropped only after terminate, and while the module is still loaded, because
  // releasing them runs code in its library.
  componentConnection_ = nullptr;
  controllerConnection_ = nullptr;
  midiMapping_ = nullptr;
  controller_ = nullptr;
  processor_ = nullptr;
  component_ = nullptr;
}

Plugin::~Plugin() { tearDown(); }

} // namespace Kelmora::Host
