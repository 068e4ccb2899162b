// The frame is inset by half its width, truncated, so that a hovered (wider)
// frame stays inside the control.
#include "buttonbase.hpp"

namespace VSTGUI {

template<int32_t Style> ButtonBase<Style>::ButtonBase(const CRect &size, IControlListener *listener,
                                                      int32_t tag, std::string label, CFontRef font,
                                                      const Steinberg::Vst::Palette &palette)
  : OnOffControl(size, listener, tag, std::move(label), font, palette)
{
}

template<int32_t Style> void ButtonBase<Style>::draw(CDrawContext *context)
{
  // Shifts the origin to the control's corner until the end of the scope, so the rectangles below
  // start at 0, 0.
  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  const CCoord width = getWidth();
  const CCoord height = getHeight();

  context->setDrawMode(kAntiAliasing);
  context->setFillColor(value != 0 ? palette.highlightButton : palette.boxBackground);
  context->setFrameColor(isMouseEntered ? palette.highlightButton : palette.border);
  const double lineWidth = isMouseEntered ? 2 * borderWidth : borderWidth;
  context->setLineWidth(lineWidth);
  // With the default border of 1, the plain frame gets int(0.5) = 0 and the hovered one, 2 wide,
  // gets int(1.0) = 1.
  const double inset = double(int(lineWidth * 0.5));
  context->drawRect(CRect(inset, inset, width - inset, height - inset), kDrawFilledAndStroked);

  context->setFont(font);
  context->setFontColor(palette.foreground);
  context->drawString(label, CRect(0, 0, width, height), kCenterText);
}

// The member bodies live here, and the header's extern template relies on this instantiation;
// another Style would need its own line.
template class ButtonBase<0>;

} // namespace VSTGUI
