// The box is centred vertically, two pixels from the left edge; the mark is
// two pixels inside it.
#include "checkbox.hpp"

namespace VSTGUI {

template<int32_t Style>
CheckBox<Style>::CheckBox(const CRect &size, IControlListener *listener, int32_t tag,
                          std::string label, CFontRef font, const Steinberg::Vst::Palette &palette)
  : OnOffControl(size, listener, tag, std::move(label), font, palette)
{
}

template<int32_t Style> void CheckBox<Style>::draw(CDrawContext *context)
{
  constexpr double boxLeft = 2;
  constexpr double markInset = 4; // the mark is 4 pixels smaller than the box

  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  const CCoord width = getWidth();
  const CCoord middle = getHeight() / 2;

  context->setDrawMode(kAntiAliasing);
  // Comes first, as the fill would otherwise paint over the box and the label.
  if (drawBackground) {
    context->setFillColor(palette.background);
    context->drawRect(CRect(0, 0, width, getHeight()), kDrawFilled);
  }

  context->setFillColor(palette.boxBackground);
  context->setFrameColor(isMouseEntered ? palette.highlightMain : palette.borderCheckbox);
  context->setLineWidth(borderWidth);
  // At the default size of 10 in a control 20 high, the box spans 2 to 12 across and 5 to 15 down.
  context->drawRect(CRect(boxLeft, middle - boxSize / 2, boxSize + boxLeft, middle + boxSize / 2),
                    kDrawFilledAndStroked);

  if (value != 0) {
    // For a box of 10 the side is 6, so the mark starts at x = 4 and y = middle - 3. Its right and
    // bottom edges are pulled in by one more pixel.
    const double side = boxSize - markInset;
    const double x0 = (boxSize - side) / 2 + boxLeft;
    const double y0 = middle - side / 2;
    context->setFillColor(isMouseEntered ? palette.highlightMain : palette.foreground);
    context->drawRect(CRect(x0, y0, x0 + side - 1, y0 + side - 1), kDrawFilled);
  }

  if (!label.empty()) {
    context->setFont(font);
    context->setFontColor(palette.foreground);
    // By default the text area begins at 14 / 2 + 10 = 17, five pixels past the box's right side
    // at 12.
    context->drawString(label, CRect(textSize / 2 + boxSize, 0, width, getHeight()), align);
  }
}

template class CheckBox<0>;

} // namespace VSTGUI
