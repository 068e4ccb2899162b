// Short phrases that show what a preset is for (a chord, a line, a bass
// line, one long note), played for its preview with --phrase.
#pragma once

#include "song.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

std::vector<std::string> phraseNames();

// The phrase at the sample rate, or why there is no phrase of that name.
Host::Result<Song> phraseSong(const std::string &name, double sampleRate);

} // namespace Kelmora::Render
