/*
 * Draws a value as text in a filled, optionally framed box. Setters compare first and call
 * invalid() after a real change, so repeating a setting costs no redraw. draw() paints the box,
 * then the text from the virtual getDisplayText(), which lets a derived control replace the
 * wording and keep the drawing.
 */
#include "cparamdisplay.hpp"

#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect &size, CBitmap *background, int32_t style)
  : CControl(size, nullptr, 0, background), font(kNormalFont), style(style)
{
}

// The font object is shared with the original, not duplicated.
CParamDisplay::CParamDisplay(const CParamDisplay &other)
  : CControl(other),
    font(other.font),
    fontColor(other.fontColor),
    backColor(other.backColor),
    frameColor(other.frameColor),
    frameWidth(other.frameWidth),
    horiTxtAlign(other.horiTxtAlign),
    textInset(other.textInset),
    style(other.style)
{
}

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::setFont(CFontRef newFont)
{
  // Null is ignored, so the display keeps the font it has. The comparison is by address: an equal
  // font in another object is still taken.
  if (!newFont || newFont == font.get()) return;
  font = newFont;
  invalid();
}

void CParamDisplay::setFontColor(CColor color)
{
  if (fontColor == color) return;
  fontColor = color;
  invalid();
}

void CParamDisplay::setBackColor(CColor color)
{
  if (backColor == color) return;
  backColor = color;
  invalid();
}

void CParamDisplay::setFrameColor(CColor color)
{
  if (frameColor == color) return;
  frameColor = color;
  invalid();
}

void CParamDisplay::setFrameWidth(CCoord width)
{
  if (frameWidth == width) return;
  frameWidth = width;
  invalid();
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
  if (horiTxtAlign == align) return;
  horiTxtAlign = align;
  invalid();
}

void CParamDisplay::setTextInset(const CPoint &inset)
{
  if (textInset == inset) return;
  textInset = inset;
  invalid();
}

void CParamDisplay::setStyle(int32_t newStyle)
{
  if (style == newStyle) return;
  // Replaces the whole set of bits; to add one, combine it with getStyle() first.
  style = newStyle;
  invalid();
}

UTF8String CParamDisplay::getDisplayText() const
{
  char text[32];
  // 0.5 becomes "0.50". snprintf stops at 31 characters plus the terminator, so a huge value is
  // cut short, not written past the buffer.
  std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
  return text;
}

void CParamDisplay::drawBack(CDrawContext *context)
{
  context->setDrawMode(kAntiAliasing);
  context->setFillColor(backColor);
  context->drawRect(size, kDrawFilled);
  if (!(style & kNoFrame) && frameWidth > 0) {
    // The frame lies inside the box.
    CRect r = size;
    // A stroke is centred on its path, so half the width puts its outer edge on the box: a width
    // of 2 is inset by 1 and covers 0..2.
    r.inset(frameWidth / 2, frameWidth / 2);
    context->setLineWidth(frameWidth);
    context->setLineStyle(kLineSolid);
    context->setFrameColor(frameColor);
    context->drawRect(r, kDrawStroked);
  }
}

void CParamDisplay::drawPlatformText(CDrawContext *context, const UTF8String &text)
{
  if (style & kNoTextStyle) return;
  CRect r = size;
  r.inset(textInset.x, textInset.y);
  context->setFont(font);
  context->setFontColor(fontColor);
  context->drawString(text, r, horiTxtAlign, true);
}

void CParamDisplay::draw(CDrawContext *context)
{
  if (style & kNoDrawStyle) return;
  // The filled box has to come first or it would cover the text.
  drawBack(context);
  drawPlatformText(context, getDisplayText());
  setDirty(false);
}

} // namespace VSTGUI
