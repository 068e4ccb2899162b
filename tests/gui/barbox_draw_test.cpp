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
  for (auto [x, y] : {std::pair{100, aboveBars}, {100, overBars}, {259, aboveBars}, {259, overBars},
                      {180, top}, {180, bottom}}) {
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

TEST_F(BarBoxDrawing, PictureOfBothBoxes)
{
  editor->combs->barState[2] = 1;
  screen->mouseMoved(CPoint(150, 150));
  screen->renderAll();
  EXPECT_TRUE(screen->writePNG(KELMORA_TEST_ARTEFACTS "/barbox_both.png"));
}

} // namespace
} // namespace kelmora_test
