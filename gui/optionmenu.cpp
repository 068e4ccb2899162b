/*
 * Swaps a drop-down menu's frame colour between two stored colours as the pointer enters and
 * leaves.
 */
#include "optionmenu.hpp"

namespace VSTGUI {

OptionMenu::OptionMenu(const CRect &size, IControlListener *listener, int32_t tag,
                       CBitmap *background, CBitmap *bgWhenClick, int32_t style)
  : COptionMenu(size, listener, tag, background, bgWhenClick, style)
{
}

void OptionMenu::setDefaultFrameColor(CColor color)
{
  defaultFrameColor = color;
  setFrameColor(color);
}

CMouseEventResult OptionMenu::onMouseEntered(CPoint &, const CButtonState &)
{
  setFrameColor(highlightFrameColor);
  return kMouseEventHandled;
}

CMouseEventResult OptionMenu::onMouseExited(CPoint &, const CButtonState &)
{
  setFrameColor(defaultFrameColor);
  return kMouseEventHandled;
}

// A cancel may come without an exit, so the frame colour is restored here before the base class
// does its own handling.
CMouseEventResult OptionMenu::onMouseCancel()
{
  setFrameColor(defaultFrameColor);
  return COptionMenu::onMouseCancel();
}

} // namespace VSTGUI
