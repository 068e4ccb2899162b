#include "style.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset.
const char *environment(const char *name)
{
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// One two-character field, strtol base 16, clamped. False when the field holds
// no hexadecimal digit at all.
bool convertField(std::string_view text, size_t offset, uint8_t &channel)
{
  const std::string field(text.substr(offset, 2));
  char *end = nullptr;
  const long value = std::strtol(field.c_str(), &end, 16);
  if (end == field.c_str()) return false;
  channel = uint8_t(std::clamp(value, 0L, 255L));
  return true;
}

} // namespace

// As the XDG base-directory rules say, a relative XDG_CONFIG_HOME is ignored.
fs::path roamingFolder()
{
  if (const char *config = environment("XDG_CONFIG_HOME");
      config != nullptr && fs::path(config).is_absolute())
    return config;
  if (const char *home = environment("HOME")) return fs::path(home) / ".config";
  std::cerr << "%AppData% is empty.\n";
  return {};
}

fs::path styleFilePath() { return roamingFolder() / "VornapPlugins/style/style.json"; }

nlohmann::json loadStyle()
{
  const fs::path path = styleFilePath();

  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error && status.type() != fs::file_type::not_found) {
    std::cerr << "Failed to query " << path << ": " << error.message() << "\n";
    return nullptr;
  }
  if (!fs::is_regular_file(status)) {
    std::cerr << path << " is not regular file or doesn't exist.\n";
    return nullptr;
  }

  const auto tooLarge = [&] {
    std::cerr << path << " is larger than " << maxStyleFileBytes << " bytes.\n";
    return nullptr;
  };
  if (fs::file_size(path, error) > maxStyleFileBytes && !error) return tooLarge();

  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    std::cerr << "Failed to open " << path << "\n";
    return nullptr;
  }

  // Read up to one byte past the limit, for a file that grew since its size
  // was taken or whose size the system does not know.
  std::string text;
  char chunk[4096];
  while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
    text.append(chunk, size_t(file.gcount()));
    if (text.size() > maxStyleFileBytes) return tooLarge();
  }
  std::istringstream in(text);
  return parseStyle(in, path);
}

nlohmann::json parseStyle(std::istream &text, const fs::path &source)
{
  // Stream extraction reads the first JSON value and ignores what follows.
  nlohmann::json style;
  try {
    text >> style;
  } catch (const nlohmann::json::exception &e) {
    std::cerr << "Failed to parse " << source << ": " << e.what() << "\n";
    return nullptr;
  }
  return style;
}

ColourParse parseColour(std::string_view text, CColor &colour)
{
  const bool hasAlpha = text.size() == 9;
  if (text.size() != 7 && !hasAlpha) return ColourParse::wrongLength;

  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  if (hasAlpha && !convertField(text, 7, alpha)) return ColourParse::noHexDigit;
  if (!convertField(text, 5, blue)) return ColourParse::noHexDigit;
  if (!convertField(text, 3, green)) return ColourParse::noHexDigit;
  if (!convertField(text, 1, red)) return ColourParse::noHexDigit;

  colour = CColor(red, green, blue, alpha);
  return ColourParse::ok;
}

void applyStyle(const nlohmann::json &style, Palette &palette)
{
  if (!style.is_object()) return;

  for (const auto &[key, colour] : paletteKeys) {
    const auto member = style.find(key);
    if (member == style.end() || !member->is_string()) continue;

    const auto &text = member->get_ref<const std::string &>();
    if (parseColour(text, palette.*colour) == ColourParse::noHexDigit)
      std::cerr << "Style colour \"" << key << "\" has a field with no hexadecimal digit: "
                << nlohmann::json(text).dump() << "\n";
  }
}

} // namespace Vst
} // namespace Steinberg
