// The editor's colours. The editor owns one Palette and lends it by reference
// to every control; the style file may override any colour by key.
#pragma once

#include "vstgui/ccolor.hpp"

#include <array>

namespace Steinberg {
namespace Vst {

using VSTGUI::CColor;

struct Palette {
  CColor foreground{0, 0, 0, 255};
  CColor foregroundButtonOn{0, 0, 0, 255};
  CColor foregroundInactive{0, 0, 0, 255};
  // Numbers, lock marks and readouts where they lie on a locked bar, which is
  // filled with foregroundInactive.
  CColor foregroundLocked{255, 255, 255, 255};
  CColor background{255, 255, 255, 255};
  CColor boxBackground{255, 255, 255, 255};
  CColor border{0, 0, 0, 255};
  CColor borderCheckbox{0, 0, 0, 255};
  CColor borderLabel{0, 0, 0, 255};
  CColor unfocused{221, 221, 221, 255};
  CColor highlightMain{11, 164, 241, 255};
  CColor highlightAccent{19, 193, 54, 255};
  CColor highlightButton{252, 192, 79, 255};
  CColor highlightWarning{252, 128, 128, 255};
  CColor overlay{0, 0, 0, 136};
  CColor overlayHighlight{0, 255, 0, 51};
};

// The style file's key of each colour, in the order the style file is applied.
struct PaletteKey {
  const char *key;
  CColor Palette::*colour;
};

inline constexpr std::array<PaletteKey, 16> paletteKeys{{
  {"foreground", &Palette::foreground},
  {"foregroundButtonOn", &Palette::foregroundButtonOn},
  {"foregroundInactive", &Palette::foregroundInactive},
  {"foregroundLocked", &Palette::foregroundLocked},
  {"background", &Palette::background},
  {"boxBackground", &Palette::boxBackground},
  {"border", &Palette::border},
  {"borderCheckbox", &Palette::borderCheckbox},
  {"borderLabel", &Palette::borderLabel},
  {"unfocused", &Palette::unfocused},
  {"highlightMain", &Palette::highlightMain},
  {"highlightAccent", &Palette::highlightAccent},
  {"highlightButton", &Palette::highlightButton},
  {"highlightWarning", &Palette::highlightWarning},
  {"overlay", &Palette::overlay},
  {"overlayHighlight", &Palette::overlayHighlight},
}};

} // namespace Vst
} // namespace Steinberg
