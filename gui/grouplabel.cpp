// The heading's rules stop `margin` short of the measured text; a text wider
// than the heading pushes them out of the control, where the clip hides them.
#include "grouplabel.hpp"

namespace VSTGUI {

GroupLabel::GroupLabel(const CRect &size, IControlListener *listener, std::string text,
                       CFontRef font, const Steinberg::Vst::Palette &palette)
  : CControl(size, listener, 0), text(std::move(text)), font(font), palette(palette)
{
  setMouseEnabled(false);
}

void GroupLabel::draw(CDrawContext *context)
{
  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  const CCoord width = getWidth();
  const CCoord height = getHeight();

  context->setDrawMode(kAntiAliasing);
  context->setFillColor(palette.background);
  context->drawRect(CRect(0, 0, width, height), kDrawFilled);

  context->setFont(font);
  context->setFontColor(palette.foreground);
  const CCoord textWidth = context->getStringWidth(text);
  const CCoord left = (width - textWidth) / 2;
  const CCoord right = (width + textWidth) / 2;
  context->drawString(text, CRect(left, 0, right, height), kCenterText, true);

  context->setFrameColor(palette.borderLabel);
  context->setLineWidth(lineWidth);
  const CCoord y = height / 2;
  context->drawLine(CPoint(0, y), CPoint(left - margin, y));
  context->drawLine(CPoint(right + margin, y), CPoint(width, y));
  setDirty(false);
}

} // namespace VSTGUI
