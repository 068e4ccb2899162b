// The controller class the factory registers: its "editor" views are the
// instrument's editor.
#pragma once

#include "editor.hpp"
#include "parameter.hpp"
#include "plugcontroller.hpp"

namespace Steinberg {
namespace Synth {

using Controller = PlugController<Vst::Editor, GlobalParameter>;

} // namespace Synth
} // namespace Steinberg
