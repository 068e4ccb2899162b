/*
 * Paints a panel with a title, a credit line and two blocks of control help, and closes it on a
 * left click. The help is static text in a small format that drawTextBlock splits while drawing: a
 * newline ends a row and a bar character ends a cell. The view starts hidden, and a click hides it
 * again without destroying it. The key entries repeat by hand what applyBarKey does, so a changed
 * binding needs a matching edit in the text.
 */
#include "creditview.hpp"

#include <string>

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;

const std::string_view CreditView::creditLine =
  "Kelmora, a physical-modelling synthesizer, by the Kelmora developers.";

// The "Overtone" entries are the bar graphs' bindings, "Number" those of the
// text knobs. The right button brings up the host's parameter menu.
const std::string_view CreditView::helpLeft = "- Overtone -\n"
                                              "Ctrl + Left Drag|Reset to Default\n"
                                              "Ctrl + Shift + Left Drag|Skip Between Frames\n"
                                              "Middle Drag|Draw Line\n"
                                              "Ctrl + Shift + Middle Drag|Toggle Lock\n"
                                              "D|Reset to Default\n"
                                              "Shift + D|Toggle Min/Mid/Max\n"
                                              "E|Emphasize Low\n"
                                              "Shift + E|Emphasize High\n"
                                              "F|Low-pass Filter\n"
                                              "Shift + F|High-pass Filter\n"
                                              "I|Invert\n"
                                              "Shift + I|Full Invert\n"
                                              "L|Toggle Lock\n"
                                              "Shift + L|Toggle Lock for All\n"
                                              "N|Normalize (Preserve Min)\n"
                                              "Shift + N|Normalize\n"
                                              "P|Permute\n"
                                              "R|Randomize\n"
                                              "Shift + R|Sparse Randomize\n"
                                              "S|Sort Descending Order\n"
                                              "Shift + S|Sort Ascending Order\n"
                                              "T|Random Walk\n"
                                              "Shift + T|Random Walk to 0";

// The empty first row keeps this block level with the other one, whose first row is a heading:
// both start at the same height, so "Z" stands beside the first binding on the left.
const std::string_view CreditView::helpRight = "\n"
                                               "Z|Undo\n"
                                               "Shift + Z|Redo\n"
                                               ", (Comma)|Rotate Back\n"
                                               ". (Period)|Rotate Forward\n"
                                               "1|Decrease\n"
                                               "2-9|Decrease 2n-9n\n"
                                               "\n"
                                               "- Knob -\n"
                                               "Shift + Left Drag|Fine Adjustment\n"
                                               "Ctrl + Left Click|Reset to Default\n"
                                               "\n"
                                               "- Number -\n"
                                               "Shares same controls with knob, and:\n"
                                               "Middle Click|Toggle Min/Mid/Max\n"
                                               "\n"
                                               "\n"
                                               "Kelmora outputs peaky signal.\n"
                                               "Recommend to insert limiter, even if\n"
                                               "compressor is turned on.\n"
                                               "\n"
                                               "\n"
                                               "Have a nice day!";

CreditView::CreditView(const CRect &size, IControlListener *listener, const Palette &palette)
  : Hovered(size, listener, 0),
    titleFont(makeOwned<CFontDesc>("Arial", titleFontSize, kBoldFace)),
    font(makeOwned<CFontDesc>("Arial", fontSize, kNormalFace)),
    palette(palette)
{
  // Hidden from the start, so the panel does not cover anything until it is made visible.
  setVisible(false);
}

void CreditView::drawTextBlock(CDrawContext *context, std::string_view block, CCoord left,
                               CCoord top)
{
  constexpr CCoord lineHeight = 20;
  constexpr CCoord columnWidth = 180;

  CCoord y = top;
  // With <= the last row is drawn although no newline follows it. There find returns npos, min
  // turns that into the block's size, and lineStart becomes size + 1, which ends the loop before
  // substr could be given a start past the end. For example, "A|B\nC" at 20, 140 puts A at 20,
  // 140, B at 200, 140 and C at 20, 160.
  for (size_t lineStart = 0; lineStart <= block.size(); y += lineHeight) {
    const size_t lineEnd = std::min(block.find('\n', lineStart), block.size());
    const std::string_view line = block.substr(lineStart, lineEnd - lineStart);
    CCoord x = left;
    for (size_t cellStart = 0; cellStart <= line.size(); x += columnWidth) {
      const size_t cellEnd = std::min(line.find('|', cellStart), line.size());
      // An empty cell draws nothing but still moves x on by a column, just as an empty row still
      // moves y.
      if (cellEnd > cellStart)
        context->drawString(std::string(line.substr(cellStart, cellEnd - cellStart)), CPoint(x, y));
      cellStart = cellEnd + 1;
    }
    lineStart = lineEnd + 1;
  }
}

void CreditView::draw(CDrawContext *context)
{
  constexpr CCoord frameWidth = 8;
  // Half the frame width, so a stroke centred on the rectangle covers the outer 8 pixels and is
  // not cut off at the edge.
  constexpr CCoord frameInset = 4;

  CDrawContext::Transform origin(*context, getViewSize().getTopLeft());
  const CCoord width = getWidth();
  const CCoord height = getHeight();

  context->setDrawMode(kAntiAliasing);
  context->setLineWidth(frameWidth);
  context->setFillColor(palette.background);
  // The fill has to come before the text, and the frame is stroked last, so it lies on top of
  // both.
  context->drawRect(CRect(0, 0, width, height), kDrawFilled);

  context->setFont(titleFont);
  context->setFontColor(palette.foreground);
  context->drawString("Kelmora 0.1.0", CPoint(20, 50));

  context->setFont(font);
  context->drawString(std::string(creditLine), CPoint(20, 90));
  drawTextBlock(context, helpLeft, 20, 140);
  // The left block's second column starts at 20 + 180 = 200, which leaves it 195 pixels before
  // this block. The left block is the longer one with 24 rows, the last at 140 + 23 * 20 = 600.
  drawTextBlock(context, helpRight, 395, 140);

  context->setFrameColor(isMouseEntered ? palette.highlightMain : palette.border);
  context->drawRect(CRect(frameInset, frameInset, width - frameInset, height - frameInset),
                    kDrawStroked);
  setDirty(false);
}

CMouseEventResult CreditView::onMouseDown(CPoint &, const CButtonState &buttons)
{
  // getButtonState leaves out the modifier keys, so a left click with Ctrl or Shift held closes
  // the panel too.
  if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
  setVisible(false);
  // The view is hidden by now and tracks no drag, so it asks for no move or release events.
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

} // namespace Vst
} // namespace Steinberg
