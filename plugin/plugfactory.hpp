// The module's factory and the controller class it creates.
#pragma once

#include "controller.hpp"
#include "pluginfactory.hpp"

namespace Steinberg {
namespace Synth {

// A new factory describing the processor (class 0) and the controller
// (class 1), holding one reference for the caller; null without the memory
// for it.
CPluginFactory *createPluginFactory();

} // namespace Synth
} // namespace Steinberg
