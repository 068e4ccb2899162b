// The message the controller sends the processor through their connection
// for every value the host or the editor sets: the processor reaches the
// value only with a later processing call, and a state saved before that
// must hold it all the same.
#pragma once

namespace Steinberg {
namespace Synth {
namespace HostValueMessage {

constexpr const char *id = "KelmoraHostValue";
constexpr const char *parameterAttribute = "parameter"; // integer: the parameter id
constexpr const char *valueAttribute = "value";         // float: the normalized value

} // namespace HostValueMessage
} // namespace Synth
} // namespace Steinberg
