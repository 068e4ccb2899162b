// Angles of the arc are in degrees clockwise from +x, as the draw context
// takes them; knob positions are measured clockwise from straight up.
#include "knob.hpp"

#include "vstgui/cdrawcontext.hpp"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

// Because y grows downwards, up is the negated cosine. With gapHalfAngle at 30, p = 0 gives -150
// degrees (lower left), 0.5 gives 0 (the top) and 1 gives 150 (lower right); p is not clamped.
template<int32_t Style> CPoint Knob<Style>::pointAt(double p, double radius) const
{
  constexpr double degreesToRadians = M_PI / 180.0;
  const double theta = (2.0 * p - 1.0) * (180.0 - gapHalfAngle) * degreesToRadians;
  return CPoint(radius * std::sin(theta), -radius * std::cos(theta));
}

template<int32_t Style> void Knob<Style>::draw(CDrawContext *context)
{
  constexpr double bottom = 90.0; // the open sector is centred straight down

  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  context->setDrawMode(kAntiAliasing);
  context->setFillColor(palette.background);
  context->drawRect(CRect(0, 0, getWidth(), getHeight()), kDrawFilled);

  CDrawContext::Transform centre(*context, CPoint(getWidth() / 2, getHeight() / 2));
  // A stroke reaches halfArcWidth to either side of its path, so the radius is shortened by that
  // much to keep the arc inside the control.
  const double radius = std::min(getWidth(), getHeight()) / 2 - halfArcWidth;

  const CColor arcColour = isMouseEntered ? palette.highlightMain : palette.unfocused;
  context->setFrameColor(arcColour);
  context->setLineStyle(lineStyle);
  context->setLineWidth(2 * halfArcWidth);
  // With a half gap of 30 the arc runs clockwise from 120 to 60 degrees, 300 in all, the same span
  // pointAt covers.
  context->drawArc(CRect(-radius, -radius, radius, radius), float(bottom + gapHalfAngle),
                   float(bottom - gapHalfAngle), kDrawStroked);

  context->setLineWidth(halfArcWidth * 0.5);
  const double defaultPosition = getDefaultValue() / (getMax() - getMin());
  context->drawLine(pointAt(defaultPosition, radius * defaultTickLength),
                    pointAt(defaultPosition, radius));

  const CPoint tip = pointAt(getValueNormalized(), radius);
  context->setFrameColor(palette.foreground);
  context->drawLine(CPoint(0, 0), tip);
  context->setFillColor(palette.foreground);
  context->drawEllipse(
    CRect(tip.x - halfArcWidth, tip.y - halfArcWidth, tip.x + halfArcWidth, tip.y + halfArcWidth),
    kDrawFilled);
  setDirty(false);
}

// The member definitions live here only, and knob.hpp declares this instantiation extern, so
// dropping this line would break linking.
template class Knob<0>;

} // namespace VSTGUI
