// The editor's picture: the 790 x 700 window drawn offscreen as a host would
// show it for a given processor state.
#pragma once

#include "host/result.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

// Opens the editor of a controller that has read `state` (the processor's
// state block) and writes its picture as a PNG file, through a temporary
// file renamed into place.
Host::Status writeEditorPicture(const std::string &path, const std::vector<char> &state);

} // namespace Kelmora::Render
