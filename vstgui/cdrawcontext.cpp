/*
 * Holds the drawing state in units and builds the composite drawing calls on the primitives a back
 * end supplies. Coordinates given by callers are relative to the offset, while the stored clip
 * already includes it, so the clip stays put when the offset moves. Changes to either reach the
 * back end through offsetChanged and clipChanged. Saved states form a stack, so saves and restores
 * must nest.
 */
#include "cdrawcontext.hpp"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CDrawContext::CDrawContext(const CRect &surface, double scaleFactor)
  : surface(surface), scaleFactor(scaleFactor)
{
}

void CDrawContext::setFont(const CFontDesc *newFont, CCoord size, int32_t style)
{
  // A null font keeps the current one, and size and style still apply to it.
  if (newFont) font = *newFont;
  if (size > 0) font.setSize(size);
  if (style >= 0) font.setStyle(style);
}

void CDrawContext::setOffset(const CPoint &newOffset)
{
  offset = newOffset;
  offsetChanged();
}

void CDrawContext::setClipRect(const CRect &rect)
{
  clip = rect;
  // With offset (10, 0), a clip from x 0 to 20 is stored as 10 to 30; after the offset returns to
  // 0, getClipRect reports 10 to 30.
  clip.offset(offset);
  hasClip = true;
  clipChanged();
}

CRect CDrawContext::getClipRect() const
{
  CRect r = hasClip ? clip : surface;
  return r.offsetInverse(offset);
}

void CDrawContext::resetClipRect()
{
  hasClip = false;
  clipChanged();
}

CRect CDrawContext::deviceClipRect() const
{
  const CRect &r = hasClip ? clip : surface;
  return CRect(r.left * scaleFactor, r.top * scaleFactor, r.right * scaleFactor,
               r.bottom * scaleFactor);
}

void CDrawContext::saveGlobalState()
{
  stack.push_back({offset, clip, hasClip, drawMode, lineWidth, lineStyle, frameColor, fillColor,
                   fontColor, font, globalAlpha});
}

void CDrawContext::restoreGlobalState()
{
  // A restore without a matching save changes nothing.
  if (stack.empty()) return;
  State s = stack.back();
  stack.pop_back();
  setOffset(s.offset);
  // Assigned directly because the saved clip is absolute; setClipRect would add the offset a
  // second time.
  clip = s.clip;
  hasClip = s.hasClip;
  clipChanged();
  drawMode = s.drawMode;
  lineWidth = s.lineWidth;
  lineStyle = s.lineStyle;
  frameColor = s.frameColor;
  fillColor = s.fillColor;
  fontColor = s.fontColor;
  font = s.font;
  globalAlpha = s.globalAlpha;
}

CDrawContext::Transform::Transform(CDrawContext &context, const CPoint &translation)
  : context(context), previous(context.getOffset())
{
  context.setOffset(previous + translation);
}

// Puts back the recorded offset rather than subtracting the translation, so setOffset calls made
// meanwhile are undone too. Nested transforms must end in reverse order.
CDrawContext::Transform::~Transform() { context.setOffset(previous); }

void CDrawContext::drawLines(const std::vector<LinePair> &lines)
{
  for (const auto &line : lines) drawLine(line.first, line.second);
}

void CDrawContext::lineTo(const CPoint &point)
{
  drawLine(penPosition, point);
  penPosition = point;
}

void CDrawContext::drawEllipse(const CRect &rect, CDrawStyle style)
{
  drawArc(rect, 0.f, 360.f, style);
}

CRect CDrawContext::pixelAlignedOutline(const CRect &rect) const
{
  // A stroke of even width along whole-pixel edges already covers whole
  // pixels; one of odd width does so only along pixel centres.
  constexpr double kHalfPixel = 0.5;
  // Width 1 at scale 1 gives 1 and is aligned; at scale 2 it gives 2, and at scale 1.5 it gives
  // 1.5, so both return the rectangle unchanged.
  if (std::fmod(lineWidth * scaleFactor, 2.0) != 1.0) return rect;
  CRect r = rect;
  r.normalize();
  r.offset(offset); // pixels are whole in device coordinates
  CRect d(r.left * scaleFactor, r.top * scaleFactor, r.right * scaleFactor, r.bottom * scaleFactor);
  d.left = std::floor(d.left) + kHalfPixel;
  d.top = std::floor(d.top) + kHalfPixel;
  // Edges at 10 and 20 become 10.5 and 19.5. For an empty span at 10, max keeps the right edge at
  // 10.5 instead of letting it cross to 9.5.
  d.right = std::max(d.left, std::ceil(d.right) - kHalfPixel);
  d.bottom = std::max(d.top, std::ceil(d.bottom) - kHalfPixel);
  r =
    CRect(d.left / scaleFactor, d.top / scaleFactor, d.right / scaleFactor, d.bottom / scaleFactor);
  return r.offsetInverse(offset);
}

CColor CDrawContext::withGlobalAlpha(CColor color) const
{
  // The clamp keeps the product within a byte; alpha 255 at 0.5 gives 127.5, rounded to 128.
  color.alpha = static_cast<uint8_t>(std::lround(color.alpha * std::clamp(globalAlpha, 0.f, 1.f)));
  return color;
}

} // namespace VSTGUI
