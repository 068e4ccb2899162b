#pragma once

#include "host/result.hpp"

#include "pluginterfaces/base/funknown.h"

#include <string>
#include <vector>

namespace Kelmora::Render {

// The processor state held in a file: a VST 3 preset (.vstpreset, whose
// component-state chunk is taken) or the bare state block. Either must hold
// exactly stateSize bytes of state, and a preset must be for processorClass.
Host::Result<std::vector<char>> readPresetState(const std::string &path, const Steinberg::TUID processorClass,
                                                size_t stateSize);

// A VST 3 preset file with the component state, written through a temporary
// file and renamed into place.
Host::Status writePreset(const std::string &path, const Steinberg::TUID processorClass, const std::vector<char> &state);

} // namespace Kelmora::Render
