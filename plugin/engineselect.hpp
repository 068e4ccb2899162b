// Which build of the engine a processor gets.
#pragma once

#include "dspinterface.hpp"

#include <memory>

namespace Steinberg {
namespace Synth {

// The fastest build the processor and its operating system can run, by the
// instruction-set level: AVX2 from level 8, AVX at level 7. Below that the
// baseline build, after a line on standard error: ending the host's process
// would take the user's unsaved session with it.
std::unique_ptr<DSPInterface> createEngine(int instrsetLevel);

} // namespace Synth
} // namespace Steinberg
