// The toolkit's drop-down menu with a frame that lights up under the pointer.
#pragma once

#include "vstgui/coptionmenu.hpp"

namespace VSTGUI {

class OptionMenu : public COptionMenu {
public:
  OptionMenu(const CRect &size, IControlListener *listener, int32_t tag,
             CBitmap *background = nullptr, CBitmap *bgWhenClick = nullptr, int32_t style = 0);

  // The frame colour away from the pointer; it becomes the frame colour now.
  void setDefaultFrameColor(CColor color);
  // The frame colour under the pointer; only stored.
  void setHighlightFrameColor(CColor color) { highlightFrameColor = color; }

  CMouseEventResult onMouseEntered(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseExited(CPoint &where, const CButtonState &buttons) override;
  CMouseEventResult onMouseCancel() override;
  CView *newCopy() const override { return new OptionMenu(*this); }

protected:
  CColor defaultFrameColor{238, 238, 238, 255};
  CColor highlightFrameColor{0, 0, 0, 255};
};

} // namespace VSTGUI
