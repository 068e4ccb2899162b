// Static text drawn over whatever lies below it.
#include "label.hpp"

namespace VSTGUI {

Label::Label(const CRect &size, IControlListener *listener, std::string text, CFontRef font,
             const Steinberg::Vst::Palette &palette, CHoriTxtAlign align)
  : CControl(size, listener, 0), text(std::move(text)), font(font), palette(palette), align(align)
{
  setMouseEnabled(false);
}

void Label::draw(CDrawContext *context)
{
  // Later coordinates are relative to the control's corner, so the text rectangle starts at 0, 0;
  // the transform is undone when origin goes out of scope.
  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  context->setDrawMode(kAntiAliasing);
  context->setFont(font);
  context->setFontColor(palette.foreground);
  context->drawString(text, CRect(0, 0, getWidth(), getHeight()), align, true);
  // Clears the redraw request this drawing has just met.
  setDirty(false);
}

} // namespace VSTGUI
