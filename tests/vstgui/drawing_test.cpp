// Drawing primitives and text, sampled from the offscreen image.
#include "testsupport.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>

namespace VSTGUI::Test {
namespace {

// Three opaque colours far apart, so a sampled pixel tells background, stroke and fill from each
// other, and a blend of two matches none of them.
constexpr CColor kBackground{255, 255, 255, 255};
constexpr CColor kInk{200, 30, 40, 255};
constexpr CColor kFill{20, 90, 220, 255};

// Turns a function into a view, so that a test can draw with a real context inside the normal
// drawing of the frame. The rectangle handed on is the view's own size, in the coordinates of its
// parent.
class DrawView : public CView {
public:
  using Painter = std::function<void(CDrawContext *, const CRect &)>;
  DrawView(const CRect &size, Painter painter) : CView(size), painter(std::move(painter)) {}
  void draw(CDrawContext *context) override { painter(context, getViewSize()); }
  Painter painter;
};

// Coordinates count in pixels of the whole image, not from the corner of the view.
struct Sample {
  int x, y;
  CColor expected;
};

// One drawing and the pixels that prove it. The samples sit in pairs around an edge where they
// can, one just inside and one just outside.
struct DrawCase {
  const char *name;
  DrawView::Painter painter;
  std::vector<Sample> samples;
};

void PrintTo(const DrawCase &c, std::ostream *os) { *os << c.name; }

class Primitives : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Primitives, PixelsWhereExpected)
{
  // The view covers (10, 10)..(110, 90) of a 200 x 100 frame.
  OffscreenFrame f;
  f.frame->setBackgroundColor(kBackground);
  f.frame->addView(new DrawView(CRect(10, 10, 110, 90), GetParam().painter));
  // Drawing happens only here; before this call the image does not yet hold what the painter
  // draws.
  f.driver.renderAll();
  for (const auto &s : GetParam().samples) {
    const CColor got = f.driver.pixel(s.x, s.y);
    EXPECT_EQ(got, s.expected) << "at " << s.x << "," << s.y << " got " << int(got.red) << ","
                               << int(got.green) << "," << int(got.blue) << "," << int(got.alpha);
  }
}

// The common starting point of the cases. Aliased drawing keeps edges free of mixed colours, so
// exact comparisons work; cases about blending switch the mode back afterwards.
void ink(CDrawContext *c, CCoord width = 2)
{
  c->setDrawMode(kAliasing);
  c->setFrameColor(kInk);
  c->setFillColor(kFill);
  c->setLineWidth(width);
}

INSTANTIATE_TEST_SUITE_P(
  Offscreen, Primitives,
  ::testing::Values(
    DrawCase{"filled rect",
             [](CDrawContext* c, const CRect&) {
               // Right and bottom edges are exclusive: the rectangle fills columns 20 to 59 and
               // rows 20 to 49, so column 60 and row 50 keep the background.
               ink(c);
               c->drawRect(CRect(20, 20, 60, 50), kDrawFilled);
             },
             {{20, 20, kFill}, {59, 49, kFill}, {60, 30, kBackground}, {40, 50, kBackground}}},
    DrawCase{"stroked and filled rect",
             [](CDrawContext* c, const CRect&) {
               // The outermost pixels of the rectangle show the stroke and not the fill, so the
               // stroke has to be drawn last. Column 15 lies 5 pixels outside, beyond the reach of
               // a 4-pixel stroke.
               ink(c, 4);
               c->drawRect(CRect(20, 20, 60, 50), kDrawFilledAndStroked);
             },
             {{20, 35, kInk}, {59, 35, kInk}, {40, 20, kInk}, {40, 35, kFill}, {15, 35, kBackground}}},
    DrawCase{"stroked rect leaves the inside",
             [](CDrawContext* c, const CRect&) {
               // The middle keeps the background although ink() has set a fill colour: the style
               // decides whether it is used.
               ink(c, 2);
               c->drawRect(CRect(20, 20, 60, 50), kDrawStroked);
             },
             {{20, 35, kInk}, {40, 35, kBackground}}},
    // Anti-aliased, so that a stroke over half pixels would show in a
    // mixed colour: a 1-pixel frame covers the rectangle's outermost pixels
    // at full intensity and nothing beside them.
    DrawCase{"1-pixel frame is a full line on the outermost pixels",
             [](CDrawContext* c, const CRect&) {
               ink(c, 1);
               c->setDrawMode(kAntiAliasing);
               c->drawRect(CRect(20, 20, 60, 50), kDrawStroked);
             },
             {{20, 35, kInk}, {59, 35, kInk}, {40, 20, kInk}, {40, 49, kInk}, {20, 20, kInk},
              {59, 49, kInk}, {19, 35, kBackground}, {21, 35, kBackground}, {58, 35, kBackground},
              {60, 35, kBackground}, {40, 19, kBackground}, {40, 21, kBackground},
              {40, 48, kBackground}, {40, 50, kBackground}}},
    // A frame already moved half a pixel inwards, under a half-pixel offset,
    // lands on the same whole pixels.
    DrawCase{"1-pixel frame inset by half a pixel stays on the outermost pixels",
             [](CDrawContext* c, const CRect&) {
               // Along x the offset takes the edges to 20 and 60, the same as a plain rectangle.
               // Along y they stay at 20.5 and 49.5, already the middle of rows 20 and 49. Both
               // must end on the same outermost pixels, so a correction of half a pixel may be
               // applied only where it is needed.
               ink(c, 1);
               c->setDrawMode(kAntiAliasing);
               CDrawContext::Transform t(*c, CPoint(0.5, 0));
               c->drawRect(CRect(19.5, 20.5, 59.5, 49.5), kDrawStroked);
             },
             {{20, 35, kInk}, {59, 35, kInk}, {40, 20, kInk}, {40, 49, kInk}, {19, 35, kBackground},
              {21, 35, kBackground}, {58, 35, kBackground}, {60, 35, kBackground},
              {40, 19, kBackground}, {40, 21, kBackground}}},
    // Wider odd widths are centred on the outermost pixels.
    DrawCase{"3-pixel frame covers whole pixels around the outermost ones",
             [](CDrawContext* c, const CRect&) {
               // Centred on column 20, three pixels cover 19 to 21, and around column 59 they
               // cover 58 to 60. The fill is therefore visible from 22 to 57.
               ink(c, 3);
               c->setDrawMode(kAntiAliasing);
               c->drawRect(CRect(20, 20, 60, 50), kDrawFilledAndStroked);
             },
             {{19, 35, kInk}, {21, 35, kInk}, {58, 35, kInk}, {60, 35, kInk}, {40, 19, kInk},
              {40, 50, kInk}, {18, 35, kBackground}, {61, 35, kBackground}, {22, 35, kFill},
              {57, 35, kFill}, {40, 22, kFill}}},
    DrawCase{"line",
             [](CDrawContext* c, const CRect&) {
               ink(c, 2);
               c->drawLine(CPoint(20, 40), CPoint(100, 40));
             },
             {{20, 40, kInk}, {99, 39, kInk}, {60, 44, kBackground}, {105, 40, kBackground}}},
    DrawCase{"filled ellipse",
             [](CDrawContext* c, const CRect&) {
               // A circle of radius 30 around (50, 50). The corner sample (22, 22) is about 39
               // away from the centre and stays blank, while (50, 21) lies just below the top of
               // the circle.
               ink(c);
               c->drawEllipse(CRect(20, 20, 80, 80), kDrawFilled);
             },
             {{50, 50, kFill}, {22, 22, kBackground}, {50, 21, kFill}, {78, 78, kBackground}}},
    // 120 to 60 degrees clockwise from the positive x axis (y down): the
    // arc is open at the bottom, like a knob's.
    DrawCase{"arc in degrees clockwise",
             [](CDrawContext* c, const CRect&) {
               // The circle has radius 30 around (60, 50). From 120 degrees the arc runs over the
               // left side at 180 and the top at 270, then past the right side at 0 to 60. The
               // samples at the left, top and right have ink, and the bottom at (60, 78) has none.
               ink(c, 4);
               c->drawArc(CRect(30, 20, 90, 80), 120, 60, kDrawStroked);
             },
             {{60, 21, kInk}, {31, 50, kInk}, {88, 50, kInk}, {60, 78, kBackground}, {60, 50, kBackground}}},
    DrawCase{"arc from 0 to 90 is the lower right quarter",
             [](CDrawContext* c, const CRect&) {
               // With y pointing down, 0 degrees is to the right and 90 is at the bottom. Halfway,
               // at 45 degrees, the point is 60 + 21 across and 50 + 21 down, which is the inked
               // sample (81, 71).
               ink(c, 4);
               c->drawArc(CRect(30, 20, 90, 80), 0, 90, kDrawStroked);
             },
             {{81, 71, kInk}, {38, 28, kBackground}, {81, 28, kBackground}}},
    DrawCase{"a view is clipped to its own rectangle",
             [](CDrawContext* c, const CRect&) {
               // The rectangle is as large as the frame, so the blank pixels around the view come
               // from clipping alone.
               ink(c);
               c->drawRect(CRect(0, 0, 200, 100), kDrawFilled);
             },
             {{10, 10, kFill}, {109, 89, kFill}, {9, 50, kBackground}, {110, 50, kBackground}, {50, 95, kBackground}}},
    DrawCase{"offset moves the origin",
             [](CDrawContext* c, const CRect& r) {
               // The drawing starts at (0, 0), and the offset of (10, 10) takes it to the view's
               // corner. The Transform has to stay alive while drawing, because its destructor
               // takes the offset back.
               ink(c);
               CDrawContext::Transform t(*c, r.getTopLeft());
               c->drawRect(CRect(0, 0, 10, 10), kDrawFilled);
             },
             {{10, 10, kFill}, {19, 19, kFill}, {20, 20, kBackground}, {5, 5, kBackground}}},
    DrawCase{"clip rect limits drawing",
             [](CDrawContext* c, const CRect&) {
               // The clip has exclusive right and bottom edges as well: columns 30 to 39 are
               // painted and 40 is not, though the rectangle covers the whole view.
               ink(c);
               c->setClipRect(CRect(30, 30, 40, 40));
               c->drawRect(CRect(10, 10, 110, 90), kDrawFilled);
             },
             {{30, 30, kFill}, {39, 39, kFill}, {29, 35, kBackground}, {40, 35, kBackground}}},
    DrawCase{"dashed line has gaps",
             [](CDrawContext* c, const CRect&) {
               // Dash lengths are multiples of the line width, so {4, 4} at width 2 means 8 pixels
               // of ink and 8 of gap. From x = 20 the ink covers 20 to 27, the gap 28 to 35, and
               // the next dash starts at 36.
               ink(c, 2);
               c->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0, {4, 4}));
               c->drawLine(CPoint(20, 40), CPoint(100, 40));
             },
             {{21, 40, kInk}, {31, 40, kBackground}, {37, 40, kInk}}}),
  // Each case named after what it draws: "dashed line has gaps" is
  // Offscreen/Primitives.PixelsWhereExpected/dashed_line_has_gaps.
  [](const ::testing::TestParamInfo<DrawCase>& info) {
    // Googletest accepts only letters, digits and underscores in a name and wants each one to be
    // unique, so two cases must not differ in punctuation alone. The cast is there because isalnum
    // is undefined for negative characters.
    std::string name = info.param.name;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  });

TEST(DrawContext, AntiAliasingBlendsEdges)
{
  // A half-covered pixel is mixed with anti-aliasing and either on or off
  // without it.
  auto edge = [](int32_t mode) {
    OffscreenFrame f;
    f.frame->setBackgroundColor(kBackground);
    f.frame->addView(new DrawView(CRect(0, 0, 100, 100), [mode](CDrawContext *c, const CRect &) {
      c->setDrawMode(mode);
      c->setFillColor(kBlackCColor);
      // The left edge runs through the middle of column 10, so that column is half covered; row 30
      // is far from the other edges.
      c->drawRect(CRect(10.5, 10, 50, 50), kDrawFilled);
    }));
    f.driver.renderAll();
    return f.driver.pixel(10, 30).red;
  };
  const uint8_t smooth = edge(kAntiAliasing);
  // Half black on white gives about 128. The wide limits leave room for differences in how
  // coverage is rounded, yet exclude both pure colours.
  EXPECT_GT(smooth, 60);
  EXPECT_LT(smooth, 200);
  const uint8_t hard = edge(kAliasing);
  EXPECT_TRUE(hard == 0 || hard == 255) << int(hard);
}

TEST(DrawContext, GlobalStateSaveRestore)
{
  OffscreenFrame f;
  // Draws on the image directly, without a frame or a view, since only the context's own settings
  // are tested.
  auto context = f.driver.getBitmap()->createDrawContext(1);
  CDrawContext &c = *context;
  c.setFrameColor(kInk);
  c.setLineWidth(3);
  c.setOffset(CPoint(5, 6));
  // Set after the offset, so it is in the shifted coordinates. The order of restoring offset and
  // clip matters for the same reason: the rectangle has to read back as it was set.
  c.setClipRect(CRect(0, 0, 10, 10));
  c.saveGlobalState();
  c.setFrameColor(kFill);
  c.setLineWidth(1);
  c.setOffset(CPoint(50, 50));
  // The image measures 200 x 100. Seen from an origin moved to (50, 50) it runs from (-50, -50) to
  // (150, 50).
  c.resetClipRect();
  EXPECT_EQ(c.getClipRect(), CRect(-50, -50, 150, 50)) << "the whole image, offset";
  c.restoreGlobalState();
  EXPECT_EQ(c.getFrameColor(), kInk);
  EXPECT_EQ(c.getLineWidth(), 3);
  EXPECT_EQ(c.getOffset(), CPoint(5, 6));
  EXPECT_EQ(c.getClipRect(), CRect(0, 0, 10, 10));
}

// Text -----------------------------------------------------------------

bool hasInk(const Offscreen &driver, const CRect &area)
{
  // Right and bottom edges are exclusive. A pixel counts as ink when its red is below 128, so the
  // black text of these tests is found, while the faint blended pixels around the letters are
  // ignored.
  for (int y = int(area.top); y < int(area.bottom); ++y)
    for (int x = int(area.left); x < int(area.right); ++x)
      if (driver.pixel(x, y).red < 128) return true;
  return false;
}

TEST(Text, ArialResolvesToAnInstalledFamily)
{
  // The answer depends on the installed fonts and on fontconfig's rules, so this test needs the
  // Liberation fonts on the machine.
  const auto family = CDrawContext::resolveFontFamily(CFontDesc("Arial", 12));
  // fontconfig's metric alias for Arial on Debian.
  EXPECT_EQ(family, "Liberation Sans");
}

// A family no system has still draws, in one that is installed, and its
// width is measured in the font that draws it.
TEST(Text, AMissingFamilyFallsBackToAnInstalledOne)
{
  CFontDesc missing("Kelmora No Such Family", 18, kBoldFace);
  const auto family = CDrawContext::resolveFontFamily(missing);
  EXPECT_FALSE(family.empty());
  EXPECT_NE(family, "Kelmora No Such Family");

  OffscreenFrame f;
  f.frame->setBackgroundColor(kBackground);
  // Filled in by the painter, through the reference the lambda holds, and so valid only after
  // renderAll(). Starting from zero, the check against 15 also shows that the painter ran.
  CCoord width = 0;
  f.frame->addView(new DrawView(CRect(0, 0, 200, 100), [&](CDrawContext *c, const CRect &) {
    c->setFont(&missing);
    c->setFontColor(kBlackCColor);
    c->drawString("HH", CPoint(20, 50));
    width = c->getStringWidth("HH");
  }));
  f.driver.renderAll();
  EXPECT_TRUE(hasInk(f.driver, CRect(20, 38, 40, 50)));
  EXPECT_GT(width, 15);
  // The text starts at x = 20, and two more pixels allow for blended edges. If the width came from
  // another font than the one drawn, ink could be found to the right of this line.
  EXPECT_FALSE(hasInk(f.driver, CRect(22 + width, 0, 200, 100))) << "ink beyond the width";
}

TEST(Text, WidthGrowsWithSizeAndBoldness)
{
  OffscreenFrame f;
  auto context = f.driver.getBitmap()->createDrawContext(1);
  CDrawContext &c = *context;
  // Outlives the context's use of it, as the context is handed a plain pointer to it.
  CFontDesc normal("Arial", 12, kNormalFace);
  c.setFont(&normal);
  const CCoord w12 = c.getStringWidth("Kelmora");
  EXPECT_GT(w12, 20);
  EXPECT_LT(w12, 80);
  // The second argument overrides the font's own size of 12. Twice the size should give about
  // twice the width; hinting and rounding may change it by up to a fifth of the smaller width.
  c.setFont(&normal, 24);
  EXPECT_NEAR(c.getStringWidth("Kelmora"), 2 * w12, w12 * 0.2);
  c.setFont(&normal, 12, kBoldFace);
  EXPECT_GT(c.getStringWidth("Kelmora"), w12);
  // The empty string is measured as well, and has no width at all in bold either.
  EXPECT_EQ(c.getStringWidth(""), 0);
}

// One alignment with an area the word must touch and one it must leave blank. Both are needed, as
// text drawn across the whole box would pass the first check alone.
struct AlignCase {
  CHoriTxtAlign align;
  CRect inked; // must contain ink
  CRect blank; // must not
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
  *os << (c.align == kLeftText ? "left" : c.align == kCenterText ? "centre" : "right");
}

class TextAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignment, InkFollowsAlignment)
{
  // "Gain" at 12 px is about 25 px wide, in a 180 x 20 box at (10, 40).
  const auto param = GetParam();
  OffscreenFrame f;
  f.frame->setBackgroundColor(kBackground);
  // The box runs from x = 10 to 190 with its middle at 100. A word of 25 pixels then covers about
  // 88 to 112 when centred and 165 to 190 on the right, inside the areas given below.
  f.frame->addView(new DrawView(CRect(10, 40, 190, 60), [param](CDrawContext *c, const CRect &r) {
    c->setFont(kNormalFont);
    c->setFontColor(kBlackCColor);
    c->drawString("Gain", r, param.align);
  }));
  f.driver.renderAll();
  EXPECT_TRUE(hasInk(f.driver, param.inked));
  EXPECT_FALSE(hasInk(f.driver, param.blank));
  // Vertically centred: nothing in the top and bottom rows of the box.
  EXPECT_FALSE(hasInk(f.driver, CRect(10, 40, 190, 42)));
  // Together with the rows at the top this would catch text placed against either edge of the box,
  // as the letters are lower than its 20 pixels.
  EXPECT_FALSE(hasInk(f.driver, CRect(10, 58, 190, 60)));
}

// The blank areas keep a distance from where the word should end, so a somewhat wider font does
// not fail the test.
INSTANTIATE_TEST_SUITE_P(
  Offscreen, TextAlignment,
  ::testing::Values(AlignCase{kLeftText, CRect(10, 40, 40, 60), CRect(60, 40, 190, 60)},
                    AlignCase{kCenterText, CRect(85, 40, 115, 60), CRect(10, 40, 70, 60)},
                    AlignCase{kRightText, CRect(160, 40, 190, 60), CRect(10, 40, 140, 60)}));

// For a point, y is the baseline and x the left end, unlike the box above, in which the text is
// centred vertically. "HH" has no descenders, so ink below the baseline means that the text was
// placed wrongly.
TEST(Text, StringAtPointSitsOnTheBaseline)
{
  OffscreenFrame f;
  f.frame->setBackgroundColor(kBackground);
  f.frame->addView(new DrawView(CRect(0, 0, 200, 100), [](CDrawContext *c, const CRect &) {
    CFontDesc font("Arial", 18, kBoldFace);
    c->setFont(&font);
    c->setFontColor(kBlackCColor);
    c->drawString("HH", CPoint(20, 50));
  }));
  f.driver.renderAll();
  EXPECT_TRUE(hasInk(f.driver, CRect(20, 38, 40, 50)));   // capitals rise above the baseline
  // Starts one row below the baseline, which leaves row 50 free for a blended lower edge. The
  // check after it leaves column 19 free in the same way.
  EXPECT_FALSE(hasInk(f.driver, CRect(0, 51, 200, 100))); // and do not descend
  EXPECT_FALSE(hasInk(f.driver, CRect(0, 0, 19, 100)));
}

TEST(Offscreen, WritesPng)
{
  OffscreenFrame f;
  f.driver.renderAll();
  const std::string path = ::testing::TempDir() + "kelmora_offscreen.png";
  ASSERT_TRUE(f.driver.writePNG(path));
  FILE *file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // A PNG file starts with a byte that is not text, followed by the letters P, N and G, so the
  // comparison begins at index 1. The zeros keep the array defined if fewer bytes are read.
  unsigned char magic[4] = {};
  EXPECT_EQ(std::fread(magic, 1, 4, file), 4u);
  // Closed before the checks and before the file is removed, so a wrong signature does not leave
  // it open.
  std::fclose(file);
  EXPECT_EQ(magic[1], 'P');
  EXPECT_EQ(magic[2], 'N');
  EXPECT_EQ(magic[3], 'G');
  std::remove(path.c_str());
}

} // namespace
} // namespace VSTGUI::Test
