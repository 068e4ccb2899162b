// One run of the renderer, in its phases from checking the outputs to the
// written sound; a phase that fails ends the run with a message and an exit
// status.
#pragma once

#include "commandline.hpp"

#include <string>

namespace Kelmora::Render {

// The bundle given with --plugin, or else the first one found.
Host::Result<std::string> bundlePath(const Options &options);

// Runs the phases in turn; returns the exit status.
int run(const Options &options);

} // namespace Kelmora::Render
