// One plug-in instance as a host holds it: component, controller and their
// connection, set up and torn down in the order hosts use, and driven block
// by block.
#pragma once

#include "componenthandler.hpp"
#include "module.hpp"
#include "result.hpp"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Steinberg::Vst {
class HostApplication;
}

namespace Kelmora::Host {

struct ParameterEntry {
  Steinberg::Vst::ParamID id = 0;
  std::string title;
  std::string units;
  Steinberg::int32 stepCount = 0;
  Steinberg::Vst::ParamValue defaultNormalized = 0.0;
  Steinberg::int32 flags = 0;
};

struct ProcessConfig {
  double sampleRate = 48000.0;
  Steinberg::int32 maxBlockSize = 512;
  Steinberg::int32 processMode = Steinberg::Vst::kOffline;
};

// One plug-in instance as a host runs it: the processor component and its
// edit controller, created from the module's factory, initialised with a host
// context, connected to each other and synchronised with the component's
// state. Destruction tears down in the reverse order (processing stopped,
// disconnected, controller then component terminated and released) before
// letting go of the module.
class Plugin {
public:
  static Result<std::unique_ptr<Plugin>> create(std::shared_ptr<Module> module,
                                                const Steinberg::TUID processorClass);
  ~Plugin();
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  Steinberg::Vst::IComponent *component() const { return component_.get(); }
  Steinberg::Vst::IAudioProcessor *processor() const { return processor_.get(); }
  Steinberg::Vst::IEditController *controller() const { return controller_.get(); }
  ComponentHandler &componentHandler() { return *handler_; }

  // The controller's parameters, read once after initialisation.
  const std::vector<ParameterEntry> &parameters() const { return parameters_; }
  const ParameterEntry *findParameter(const std::string &title) const;

  // setupProcessing (32-bit samples), then activates every bus. Only while
  // not running.
  Status prepare(const ProcessConfig &config);
  // setActive(true) then setProcessing(true); stop() undoes both.
  Status start();
  Status stop();
  bool running() const { return running_; }
  const ProcessConfig &config() const { return config_; }
  Steinberg::int32 outputChannelCount() const { return outputChannels_; }

  // One block on the audio thread: outputs holds outputChannelCount()
  // buffers of at least frames samples for the first output bus. Allocates
  // nothing. frames must not exceed the prepared maximum.
  Steinberg::tresult process(Steinberg::int32 frames, float *const *outputs,
                             Steinberg::Vst::IParameterChanges *changes,
                             Steinberg::Vst::IEventList *events,
                             Steinberg::Vst::ProcessContext *context);

  // The component's state block.
  Result<std::vector<char>> saveState() const;
  // Restores a state block in the component, then hands the same block to
  // the controller, as hosts do when loading a preset.
  Status loadState(const std::vector<char> &state);

  // The controller's text conversions and MIDI mapping.
  std::optional<Steinberg::Vst::ParamValue> valueByString(Steinberg::Vst::ParamID id,
                                                          const std::string &text) const;
  std::string stringByValue(Steinberg::Vst::ParamID id,
                            Steinberg::Vst::ParamValue normalized) const;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamID id,
                                     Steinberg::Vst::ParamValue normalized) const;
  std::optional<Steinberg::Vst::ParamID>
  midiAssignment(Steinberg::int16 channel, Steinberg::Vst::CtrlNumber controller) const;

private:
  Plugin() = default;
  Status build(const Steinberg::TUID processorClass);
  Status readParameters();
  void tearDown();

  // Declared in the order of construction; released in reverse.
  std::shared_ptr<Module> module_;
  // The SDK's host context is not reference counted: the host owns it.
  std::unique_ptr<Steinberg::Vst::HostApplication> hostContext_;
  std::unique_ptr<ComponentHandler> handler_;
  Steinberg::IPtr<Steinberg::Vst::IComponent> component_{nullptr};
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_{nullptr};
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller_{nullptr};
  Steinberg::IPtr<Steinberg::Vst::IMidiMapping> midiMapping_{nullptr};
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection_{nullptr};
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection_{nullptr};
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool controllerIsComponent_ = false;
  bool handlerSet_ = false;
  bool connected_ = false;
  bool prepared_ = false;
  bool running_ = false;

  std::vector<ParameterEntry> parameters_;
  ProcessConfig config_;

  // Process data, sized in prepare.
  Steinberg::int32 outputChannels_ = 0;
  std::vector<Steinberg::Vst::AudioBusBuffers> inputBuses_;
  std::vector<Steinberg::Vst::AudioBusBuffers> outputBuses_;
  std::vector<std::vector<float *>> inputPointers_;
  std::vector<std::vector<float *>> outputPointers_;
  std::vector<std::vector<float>> scratch_; // silent inputs and unused outputs
};

} // namespace Kelmora::Host
