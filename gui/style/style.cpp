#include "style.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

namespace {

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

// In the platform's own form: backslashes on Windows.
fs::path styleFilePath()
{
  return (roamingFolder() / "VornapPlugins/style/style.json").make_preferred();
}

Style loadStyle()
{
  const fs::path path = styleFilePath();

  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error && status.type() != fs::file_type::not_found) {
    std::cerr << "Failed to query " << path << ": " << error.message() << "\n";
    return {};
  }
  if (!fs::is_regular_file(status)) {
    std::cerr << path << " is not regular file or doesn't exist.\n";
    return {};
  }

  const auto tooLarge = [&] {
    std::cerr << path << " is larger than " << maxStyleFileBytes << " bytes.\n";
    return Style{};
  };
  if (fs::file_size(path, error) > maxStyleFileBytes && !error) return tooLarge();

  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    std::cerr << "Failed to open " << path << "\n";
    return {};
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

namespace {

// Reads the document's events as they come and keeps only the top-level
// members named like a palette key.
class StyleReader : public nlohmann::json_sax<nlohmann::json> {
public:
  Style style;
  std::string error;

  bool null() override { return member(nullptr); }
  bool boolean(bool) override { return member(nullptr); }
  bool number_integer(number_integer_t) override { return member(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return member(nullptr); }
  bool number_float(number_float_t, const string_t &) override { return member(nullptr); }
  bool string(string_t &value) override { return member(&value); }
  bool binary(binary_t &) override { return member(nullptr); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t &name) override
  {
    if (depth != 1) return true;
    current = -1;
    for (size_t i = 0; i < paletteKeys.size(); ++i)
      if (name == paletteKeys[i].key) current = int(i);
    return true;
  }

  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
  {
    error = e.what();
    return false;
  }

private:
  // A value: a member of the document when it is an object and the value
  // lies right in it.
  bool member(const std::string *text)
  {
    if (depth == 1 && style.isObject && current >= 0) {
      if (text != nullptr)
        style.colours[size_t(current)] = *text;
      else
        style.colours[size_t(current)].reset();
    }
    return true;
  }
  bool open(bool isObject)
  {
    if (depth == 0) style.isObject = isObject;
    member(nullptr); // an object or array as a member's value is no colour
    ++depth;
    return true;
  }
  bool close()
  {
    --depth;
    return true;
  }

  int depth = 0;
  int current = -1; // the palette key of the member being read
};

} // namespace

Style parseStyle(std::istream &text, const fs::path &source)
{
  // Only the first JSON value is read; what follows it is ignored.
  StyleReader reader;
  if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, false)) {
    std::cerr << "Failed to parse " << source << ": " << reader.error << "\n";
    return {};
  }
  return reader.style;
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

void applyStyle(const Style &style, Palette &palette)
{
  if (!style.isObject) return;

  for (size_t i = 0; i < paletteKeys.size(); ++i) {
    const auto &text = style.colours[i];
    if (!text) continue;
    const auto &[key, colour] = paletteKeys[i];
    if (parseColour(*text, palette.*colour) == ColourParse::noHexDigit)
      std::cerr << "Style colour \"" << key
                << "\" has a field with no hexadecimal digit: " << nlohmann::json(*text).dump()
                << "\n";
  }
}

} // namespace Vst
} // namespace Steinberg
