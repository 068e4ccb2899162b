/*
 * Draws a framed text box that acts as a button for another view: a press makes the credit view
 * visible, and nothing here hides it again. The hover flag kept by the Hovered base chooses the
 * frame's width and colour at the next draw.
 */
#include "splashlabel.hpp"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

// The credit view is held through a counted pointer, so it stays alive as long as this label does.
SplashLabel::SplashLabel(const CRect &size, IControlListener *listener, int32_t tag,
                         CreditView *creditView, std::string label, double fontSize,
                         const Palette &palette)
  : Hovered(size, listener, tag),
    label(std::move(label)),
    creditView(creditView),
    fontSize(fontSize),
    font(makeOwned<CFontDesc>("Arial", fontSize, kBoldFace)),
    palette(palette)
{
}

void SplashLabel::draw(CDrawContext *context)
{
  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  const CCoord width = getWidth();
  const CCoord height = getHeight();

  context->setDrawMode(kAntiAliasing);
  const double lineWidth = isMouseEntered ? highlightFrameWidth : frameWidth;
  context->setLineWidth(lineWidth);
  context->setFillColor(palette.boxBackground);
  context->setFrameColor(isMouseEntered ? palette.highlightButton : palette.border);
  // Inset by half the line width, truncated, to keep the frame inside.
  const double inset = double(int(lineWidth * 0.5));
  // A line width of 1 gives inset 0 and a width of 2 gives inset 1.
  context->drawRect(CRect(inset, inset, width - inset, height - inset), kDrawFilledAndStroked);

  context->setFont(font);
  context->setFontColor(palette.foreground);
  context->drawString(label, CRect(0, 0, width, height), kCenterText);
  setDirty(false);
}

CMouseEventResult SplashLabel::onMouseDown(CPoint &, const CButtonState &)
{
  // Without a credit view the click is still consumed.
  if (creditView) creditView->setVisible(true);
  return kMouseEventHandled;
}

CMouseEventResult SplashLabel::onMouseCancel()
{
  isMouseEntered = false;
  return kMouseEventHandled;
}

} // namespace Vst
} // namespace Steinberg
