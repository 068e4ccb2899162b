// The optional style file "VornapPlugins/style/style.json" in the roaming
// application-data folder: a JSON object of colour strings keyed like Palette.
#pragma once

#include "palette.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace Steinberg {
namespace Vst {

// The roaming application-data folder: %AppData% on Windows; on Linux
// $XDG_CONFIG_HOME, else $HOME/.config. With none set it writes
// "%AppData% is empty.\n" to standard error and returns an empty path.
std::filesystem::path roamingFolder();

std::filesystem::path styleFilePath();

// A style file is a few hundred bytes; a larger one than this is refused
// unread.
constexpr std::uintmax_t maxStyleFileBytes = 1 << 20;

// What a style file says: whether its document (the first JSON value in it)
// is an object, and for each palette key the string its member of that name
// holds, if it is a string (of repeated names the last counts). Nothing else
// of the document is kept: a parsed JSON object would allocate as it is
// destroyed, where a failure could not be reported.
struct Style {
  bool isObject = false;
  std::array<std::optional<std::string>, paletteKeys.size()> colours; // in paletteKeys order
};

// The style file's colours; none when it is absent, unreadable, larger than
// maxStyleFileBytes or not JSON. Every problem is reported on standard error
// in one line.
Style loadStyle();

// The colours of a style file's text; none when it is not JSON (reported on
// standard error with the source's path).
Style parseStyle(std::istream &text, const std::filesystem::path &source);

enum class ColourParse { ok, wrongLength, noHexDigit };

// "#rrggbb" or "#rrggbbaa"; the first character is not examined. Fields follow
// strtol base 16 and are clamped to 0..255. `colour` is written only on ok.
ColourParse parseColour(std::string_view text, CColor &colour);

// Overwrites every colour whose key holds a valid colour string.
void applyStyle(const Style &style, Palette &palette);

} // namespace Vst
} // namespace Steinberg
