// The optional style file "VornapPlugins/style/style.json" in the roaming
// application-data folder: a JSON object of colour strings keyed like Palette.
#pragma once

#include "palette.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string_view>

namespace Steinberg {
namespace Vst {

// $XDG_CONFIG_HOME, else $HOME/.config. With neither set it writes
// "%AppData% is empty.\n" to standard error and returns an empty path.
std::filesystem::path roamingFolder();

std::filesystem::path styleFilePath();

// A style file is a few hundred bytes; a larger one than this is refused
// unread (parsing costs tens of bytes of memory per byte of text).
constexpr std::uintmax_t maxStyleFileBytes = 1 << 20;

// The parsed style file, or null when it is absent, unreadable, larger than
// maxStyleFileBytes or not JSON. Every problem is reported on standard error
// in one line.
nlohmann::json loadStyle();

// The first JSON value of a style file's text, or null when it is not JSON
// (reported on standard error with the source's path).
nlohmann::json parseStyle(std::istream &text, const std::filesystem::path &source);

enum class ColourParse { ok, wrongLength, noHexDigit };

// "#rrggbb" or "#rrggbbaa"; the first character is not examined. Fields follow
// strtol base 16 and are clamped to 0..255. `colour` is written only on ok.
ColourParse parseColour(std::string_view text, CColor &colour);

// Overwrites every colour whose key holds a valid colour string.
void applyStyle(const nlohmann::json &style, Palette &palette);

} // namespace Vst
} // namespace Steinberg
