// What a bar graph draws: bars from the bottom in their lock colours, bar
// numbers and lock marks, the name, and over the control the highlighted
// bar with its value in the parameter's own units.
#include "barbox_fixture.hpp"

namespace kelmora_test {
namespace {

using BarBoxDrawing = BarBoxTest;

TEST_F(BarBoxDrawing, BarsGrowFromTheBottomInTheirLockColours)
{
  const Palette &palette = editor->getPalette();
  CombBox *combs = editor->combs;
  combs->value[0] = 0.5;
  combs->value[1] = 0.25;
  combs->barState[1] = 1;
  screen->renderAll();

  const int y = int(combY(0.2)); // below both bar tops, above the numbers
  EXPECT_EQ(palette.highlightMain, screen->pixel(105, y));
  EXPECT_EQ(palette.foregroundInactive, screen->pixel(125, y));
  EXPECT_EQ(palette.boxBackground, screen->pixel(105, int(combY(0.6))));
  EXPECT_EQ(palette.boxBackground, screen->pixel(125, int(combY(0.3))));
  EXPECT_EQ(palette.boxBackground, screen->pixel(119, y)); // the gap right of bar 0
}

// The frame is drawn whole in the border colour on the control's outermost
// pixels, over the bars too; a stroke along the edge itself would be cut in
// half by the control's clip and show in half its colour.
TEST_F(BarBoxDrawing, FrameLiesInsideTheControlInTheBorderColour)
{
  const Palette &palette = editor->getPalette();
  screen->renderAll();
  const int top = int(combY(1)), bottom = int(combY(0)) - 1;
  const int overBars = int(combY(0.2)), aboveBars = int(combY(0.8));
  for (auto [x, y] : {std::pair{100, aboveBars},
                      {100, overBars},
                      {259, aboveBars},
                      {259, overBars},
                      {180, top},
                      {180, bottom}}) {
    EXPECT_EQ(palette.border, screen->pixel(x, y)) << x << ", " << y;
  }
  EXPECT_EQ(palette.boxBackground, screen->pixel(101, aboveBars)) << "one pixel wide";
  EXPECT_EQ(palette.boxBackground, screen->pixel(180, top + 1));
}

TEST_F(BarBoxDrawing, ReadoutShowsTheValueUnderThePointerInItsUnits)
{
  FrequencyBox *frequencies = editor->frequencies;
  screen->renderAll();
  EXPECT_EQ("", frequencies->infoText);
  const CColor before = screen->pixel(105, 305);

  screen->mouseMoved(CPoint(105, 350)); // over bar 0
  screen->idle();
  EXPECT_EQ("#0: 100.000000", frequencies->infoText);
  EXPECT_NE(before, screen->pixel(105, 305)); // the highlighted column

  screen->mouseMoved(CPoint(100 + 18 * 23 + 5, 350));
  screen->idle();
  EXPECT_EQ("#23: 560.000000", frequencies->infoText);

  screen->mouseMoved(CPoint(150, 150)); // the comb box: linear, in seconds
  screen->idle();
  EXPECT_EQ("#2: 0.001050", editor->combs->infoText);
}

// Numbers, lock marks and the readout stay readable where they lie on a
// locked bar: drawn there in their own colour, which contrasts with the
// bar's fill (white on black by default), and in the usual colours beside.
TEST_F(BarBoxDrawing, TextOnLockedBarsIsDrawnInTheLockedTextColour)
{
  const Palette &palette = editor->getPalette();
  ASSERT_NE(palette.foregroundLocked, palette.foregroundInactive);
  CombBox *combs = editor->combs;
  for (size_t i = 0; i < combs->value.size(); ++i) {
    combs->value[i] = i == 7 ? 0.0 : 1.0; // bar 7 empty: its number lies on the background
    combs->barState[i] = 1;
  }
  // Pixels of the area in the colour; the text's anti-aliased edges blend.
  const auto count = [&](const CRect &area, const CColor &colour) {
    int n = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x) n += screen->pixel(x, y) == colour;
    return n;
  };
  const CRect number0(100, 184, 118, 196), mark0(100, 100, 118, 116), number7(240, 184, 258, 196);

  screen->renderAll();
  EXPECT_GT(count(number0, palette.foregroundLocked), 0) << "bar 0's number";
  EXPECT_GT(count(mark0, palette.foregroundLocked), 0) << "bar 0's L";
  EXPECT_GT(count(number7, palette.foreground), 0) << "an empty bar's number, on the background";

  screen->mouseMoved(CPoint(combX(3), combY(0.5)));
  screen->idle();
  ASSERT_EQ("#3: 0.002000", combs->infoText);
  // The readout and "Locked" over the bars, outside the highlighted bar 3.
  EXPECT_GT(count(CRect(100, 130, 160, 170), palette.foregroundLocked), 0) << "readout";
  EXPECT_GT(count(CRect(160, 120, 220, 140), palette.foregroundLocked), 0) << "Locked";
}

TEST_F(BarBoxDrawing, PictureOfBothBoxes)
{
  editor->combs->barState[2] = 1;
  screen->mouseMoved(CPoint(150, 150));
  screen->renderAll();
  EXPECT_TRUE(screen->writePNG(KELMORA_TEST_ARTEFACTS "/barbox_both.png"));
}

} // namespace
} // namespace kelmora_test
