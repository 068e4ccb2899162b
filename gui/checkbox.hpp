// A small square box with a mark while on, and a label to its right. A left
// click flips the value as one gesture of its own.
#pragma once

#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

// Style 0 is the only style.
template<int32_t Style = 0> class CheckBox : public CControl {
public:
  CheckBox(const CRect &size, IControlListener *listener, int32_t tag, std::string label,
           CFontRef font, const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  CMouseEventResult onMouseEntered(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseExited(CPoint &where, const CButtonState &buttons) override;
  CView *newCopy() const override { return new CheckBox(*this); }

  std::string label;
  bool drawBackground = false; // fill the whole control with `background` first
  double boxSize = 10;
  double borderWidth = 2.0;
  double textSize = 14; // the label stands textSize / 2 right of the box
  CHoriTxtAlign align = kLeftText;

protected:
  SharedPointer<CFontDesc> font;
  const Steinberg::Vst::Palette &palette;
  bool isMouseEntered = false;
};

extern template class CheckBox<0>;

} // namespace VSTGUI
