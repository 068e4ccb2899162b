// The style file: its text through the parser and onto a palette, and the
// same bytes as one colour string. Nothing throws, and a colour is changed
// only by a string of 7 or 9 characters.

#include "fuzzcheck.hpp"

#include "style.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

using namespace KelmoraFuzz;
using namespace Steinberg::Vst;

namespace {

// Parse errors are reported on standard error once per input; the fuzzer's
// own reports still go there, the style messages do not.
struct Discard : std::streambuf {
  int overflow(int c) override { return c; }
} discard;

bool samePalette(const Palette &a, const Palette &b)
{
  for (const auto &entry : paletteKeys)
    if (!(a.*entry.colour == b.*entry.colour)) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  std::cerr.rdbuf(&discard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string text(reinterpret_cast<const char *>(data), size);

  std::istringstream stream(text);
  const Style style = parseStyle(stream, "style.json");
  Palette palette;
  applyStyle(style, palette);
  if (!style.isObject)
    expect(samePalette(palette, Palette{}), "a document that is no object changes nothing");

  CColor colour(1, 2, 3, 4);
  const ColourParse result = parseColour(text, colour);
  const bool rightLength = size == 7 || size == 9;
  expect(rightLength || result == ColourParse::wrongLength, "only 7 or 9 characters are a colour",
         double(size));
  if (result != ColourParse::ok)
    expect(colour == CColor(1, 2, 3, 4), "a refused colour is left alone");
  if (result == ColourParse::ok && size == 7)
    expect(colour.alpha == 255, "no alpha field is opaque");
  return 0;
}
