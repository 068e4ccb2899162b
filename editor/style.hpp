// The optional style file "VornapPlugins/style/style.json" in the roaming
// application-data folder: a JSON object of colour strings keyed like Palette.
#pragma once

#include "palette.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <istream>
#include <string_view>

namespace Steinberg {
namespace Vst {

// The roaming application-data folder: %AppData% on Windows; on Linux
// $XDG_CONFIG_HOME, else $HOME/.config. With none set it writes
// "%AppData% is empty.\n" to standard error and returns an empty path.
std::filesystem::path roamingFolder();

std::filesystem::path styleFilePath();

// The parsed style file, or null when it is absent, unreadable or not JSON.
// Every problem is reported on standard error in one line.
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
