// The editor's picture: the 790 x 700 window drawn offscreen as a host would
// show it for a given processor state, at a content scale.
#pragma once

#include "host/result.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

// Reads the value of --scale: a factor from 0.5 to 4. Returns what is wrong
// with `text`, or an empty string.
std::string parseEditorScale(const std::string &text, double &scale);

// Opens the editor of a controller that has read `state` (the processor's
// state block) at the content scale `scale` and writes its picture as a PNG
// file of the scaled size, through a temporary file renamed into place.
Host::Status writeEditorPicture(const std::string &path, const std::vector<char> &state,
                                double scale = 1);

} // namespace Kelmora::Render
