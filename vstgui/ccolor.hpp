// Colour with 8-bit red, green, blue and alpha (255 is opaque).
#pragma once

#include <cstdint>

namespace VSTGUI {

// A default-constructed colour is opaque white, and a colour given without alpha is opaque.
struct CColor {
  uint8_t red = 255;
  uint8_t green = 255;
  uint8_t blue = 255;
  uint8_t alpha = 255;

  constexpr CColor() = default;
  constexpr CColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
    : red(red), green(green), blue(blue), alpha(alpha)
  {
  }

  // Alpha counts even where nothing would show: two fully transparent colours with different red
  // are unequal.
  constexpr bool operator==(const CColor &c) const
  {
    return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
  }
  constexpr bool operator!=(const CColor &c) const { return !(*this == c); }

  // Dividing by 255 maps the full byte range onto 0 to 1 inclusive; 127 gives about 0.498.
  double normRed() const { return red / 255.0; }
  double normGreen() const { return green / 255.0; }
  double normBlue() const { return blue / 255.0; }
  double normAlpha() const { return alpha / 255.0; }
};

// White with alpha 0, so comparing with it does not match other colours of alpha 0.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};
inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};

} // namespace VSTGUI
