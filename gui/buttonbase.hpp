// A labelled box that fills with the button highlight while on. A left click
// toggles it as one gesture of its own.
#pragma once

#include "palette.hpp"

#include "vstgui/ccontrol.hpp"
#include "vstgui/cdrawcontext.hpp"
#include "vstgui/cfont.hpp"

#include <string>

namespace VSTGUI {

// Style 0 is the only style.
template<int32_t Style = 0> class ButtonBase : public CControl {
public:
  ButtonBase(const CRect &size, IControlListener *listener, int32_t tag, std::string label,
             CFontRef font, const Steinberg::Vst::Palette &palette);

  void draw(CDrawContext *context) override;
  CMouseEventResult onMouseDown(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  CMouseEventResult onMouseEntered(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseExited(CPoint &where, const CButtonState &buttons) override;
  CView *newCopy() const override { return new ButtonBase(*this); }

  std::string label;
  double borderWidth = 1.0; // doubled while hovered

protected:
  SharedPointer<CFontDesc> font;
  const Steinberg::Vst::Palette &palette;
  bool isMouseEntered = false;
};

extern template class ButtonBase<0>;

} // namespace VSTGUI
