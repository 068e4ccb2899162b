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
// factor: converted by the controller's getParamValueByString) and the raw
// integer 0..stepCount for stepped ones. Unknown names are answered with the
// closest known ones.
Host::Result<ParameterSetting> resolveSetting(const Host::Plugin &plugin, const std::string &assignment);

// Names within a small edit distance of the given one, closest first.
std::vector<std::string> closestNames(const std::vector<std::string> &names, const std::string &name, size_t count);

// The table --list-params prints: id, name, default, range, default text.
std::string parameterTable(const Host::Plugin &plugin);

} // namespace Kelmora::Render
