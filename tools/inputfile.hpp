// Files the renderer reads whole: regular files only, bounded in size.
#pragma once

#include "host/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kelmora::Render {

// The bytes of the regular file at path, which may hold at most maxBytes.
// A FIFO, device, socket or folder is refused at once, without waiting for a
// writer or reading without end. `what` names the file in every message
// ("MIDI file", "automation file").
Host::Result<std::vector<uint8_t>> readInputFile(const std::string &path, const std::string &what,
                                                 size_t maxBytes);

} // namespace Kelmora::Render
