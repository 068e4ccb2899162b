// The renderer's parameter settings and listing: NAME=VALUE in the units the
// editor and the host show.
#pragma once

#include "host/plugin.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

// A parameter value given on the command line as NAME=VALUE, in the
// parameter's own unit.
struct ParameterSetting {
  Steinberg::Vst::ParamID id = 0;
  Steinberg::Vst::ParamValue normalized = 0.0;
};

// VALUE is the plain value for continuous parameters (seconds, hertz, a
// factor: converted by the controller's getParamValueByString) and for
// stepped ones the whole number the host shows (Kelmora's "octave" -12..4,
// "nVoice" 1..16), written in any number notation ("1.14676e+07" too, when
// it is a whole number), or "On"/"Off" for a switch. Unknown names are
// answered with the closest known ones.
Host::Result<ParameterSetting> resolveSetting(const Host::Plugin &plugin,
                                              const std::string &assignment);
// The same for a name and a value given apart, as automation files do.
Host::Result<ParameterSetting> resolveValue(const Host::Plugin &plugin, const std::string &name,
                                            const std::string &value);
// The plain value as a normalized one, for a known parameter; no range check.
// A stepped parameter's value here is its step, 0..stepCount.
Steinberg::Vst::ParamValue normalizedOf(const Host::Plugin &plugin,
                                        const Host::ParameterEntry &entry, double plain);

// Names within a small edit distance of the given one, closest first.
std::vector<std::string> closestNames(const std::vector<std::string> &names,
                                      const std::string &name, size_t count);

// One parameter as --list-params shows it: plain values in the parameter's
// own unit, the current value being the controller's after --preset and
// --set, and the host's display text of that value.
struct ParameterListing {
  Steinberg::Vst::ParamID id = 0;
  std::string name;
  double low = 0.0, high = 0.0;
  bool integer = false;
  bool isSwitch = false;
  std::string unit;
  double offset = 0.0; // an integer's value at its first step: the state stores value - offset
  double defaultValue = 0.0;
  double currentValue = 0.0;
  std::string displayText;
};
std::vector<ParameterListing> listParameters(const Host::Plugin &plugin);

// A number as short as it can be written without the noise of the scales'
// rounding: 12000, not 11999.9999999999981810.
std::string plainNumber(double value);

// The table --list-params prints, and the same as a JSON array.
std::string parameterTable(const std::vector<ParameterListing> &parameters);
std::string parameterJson(const std::vector<ParameterListing> &parameters);

} // namespace Kelmora::Render
