// A small square box with a mark while on, and a label to its right. A left
// click flips the value as one gesture of its own.
#pragma once

#include "onoffcontrol.hpp"

#include "vstgui/cdrawcontext.hpp"

namespace VSTGUI {

// Style 0 is the only style.
template<int32_t Style = 0> class CheckBox : public OnOffControl {
public:
  CheckBox(const CRect &size, IControlListener *listener, int32_t tag, std::string label,
           CFontRef font, const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CView *newCopy() const override { return new CheckBox(*this); }

  bool drawBackground = false; // fill the whole control with `background` first
  double boxSize = 10;
  double borderWidth = 2.0;
  double textSize = 14; // the label stands textSize / 2 right of the box
  CHoriTxtAlign align = kLeftText;
};

extern template class CheckBox<0>;

} // namespace VSTGUI
