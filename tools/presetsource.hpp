// A factory preset's source: a text file of the values that differ from the
// defaults, with a line on the sound and how its preview is played.
#pragma once

#include "host/result.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

// The text is one "KEY VALUE" a line; "#" starts a comment. Keys:
//   sound   one line on the sound, for the bank's table
//   phrase  the preview phrase (see phrases.hpp)
//   tail    seconds the sound may ring on after the phrase before it is silent
//   NAME    a parameter by its name, and its raw value: the number the engine
//           reads (hertz, seconds, a factor; an integer parameter's stored
//           integer, e.g. "octave 11" for one octave down). Parameters not
//           given keep their defaults.
struct PresetSource {
  std::string sound;
  std::string phrase;
  double tailSeconds = 0.0;
  std::vector<char> state; // the processor state block
};

Host::Result<PresetSource> parsePresetSource(const std::string &text);
Host::Result<PresetSource> readPresetSource(const std::string &path);

} // namespace Kelmora::Render
