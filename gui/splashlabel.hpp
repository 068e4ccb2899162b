// The framed product name at the lower left; a click with any button opens
// the credits view.
#pragma once

#include "creditview.hpp"
#include "hover.hpp"

#include <string>

namespace Steinberg {
namespace Vst {

class SplashLabel : public VSTGUI::Hovered<VSTGUI::CControl> {
public:
  SplashLabel(const VSTGUI::CRect &size, VSTGUI::IControlListener *listener, int32_t tag,
              CreditView *creditView, std::string label, double fontSize, const Palette &palette);

  void draw(VSTGUI::CDrawContext *context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint &where,
                                        const VSTGUI::CButtonState &buttons) override;
  VSTGUI::CMouseEventResult onMouseCancel() override;
  VSTGUI::CView *newCopy() const override { return new SplashLabel(*this); }

  std::string label;
  double frameWidth = 1.0;
  double highlightFrameWidth = 2.0; // while hovered

protected:
  VSTGUI::SharedPointer<CreditView> creditView;
  double fontSize;
  VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
  const Palette &palette;
};

} // namespace Vst
} // namespace Steinberg
