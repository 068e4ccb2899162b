/*
 * Converts text between UTF-16 and UTF-8 one code point at a time. toUtf8 joins surrogate pairs
 * and encodes through appendUtf8, while toUtf16 decodes its bytes inline and splits large code
 * points into pairs. Malformed sequences are replaced and the loop carries on with the rest.
 */
#include "strings.hpp"

namespace Kelmora::Host {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8(std::string &out, char32_t c)
{
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

} // namespace

std::string toUtf8(const Steinberg::char16 *text, size_t maxLength)
{
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; i < maxLength && text[i] != 0; ++i) {
    char32_t c = char16_t(text[i]);
    // The bound is tested before the next unit is read, so a high surrogate in the last allowed
    // slot counts as unpaired.
    if (isHighSurrogate(c) && i + 1 < maxLength && isLowSurrogate(char16_t(text[i + 1]))) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (char16_t(text[i + 1]) - 0xDC00);
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      c = replacementCharacter;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string toUtf16(const std::string &text)
{
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = text[i];
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    char32_t c = replacementCharacter;
    if (length == 1) {
      c = lead;
    } else if (length > 1 && i + length <= text.size()) {
      // Keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
      c = lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) {
          c = replacementCharacter;
          // Skips only the bytes before the mismatch, so the byte that broke the sequence is
          // decoded afresh: C3 41 gives U+FFFD, then "A".
          length = k;
          break;
        }
        c = (c << 6) | (next & 0x3F);
      }
    } else {
      // A stray continuation byte or a sequence cut off by the end costs one byte, which keeps the
      // loop advancing.
      length = 1;
    }
    if (c >= 0x10000 && c < 0x110000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c < 0x110000 ? c : replacementCharacter);
    }
    i += length;
  }
  return out;
}

} // namespace Kelmora::Host
