/*
 * Flips a two-state value on a left press. The whole edit opens and closes within that press, so a
 * cancel has only the hover flag to clear.
 */
#include "onoffcontrol.hpp"

namespace VSTGUI {

OnOffControl::OnOffControl(const CRect &size, IControlListener *listener, int32_t tag,
                           std::string label, CFontRef font, const Steinberg::Vst::Palette &palette)
  : Hovered(size, listener, tag), label(std::move(label)), font(font), palette(palette)
{
}

CMouseEventResult OnOffControl::onMouseDown(CPoint &, const CButtonState &buttons)
{
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  beginEdit();
  // Any non-zero value counts as on, so 0.3 flips to 0.
  setValue(getValue() != 0 ? 0.f : 1.f);
  valueChanged();
  endEdit();
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult OnOffControl::onMouseCancel()
{
  setHover(false);
  return kMouseEventHandled;
}

} // namespace VSTGUI
