// Labels and section headings: they draw text and rules from the palette and
// leave every click, hover and context menu to the control below them.
#include "guitest.hpp"

#include "grouplabel.hpp"
#include "label.hpp"

namespace kelmora_test {
namespace {

class LabelTest : public GuiTest {
protected:
  Label *addLabel(const CRect &size, const std::string &text)
  {
    return add(new Label(size, editor, text, arial(12), palette(), kCenterText));
  }
  GroupLabel *addHeading(const CRect &size, const std::string &text)
  {
    return add(new GroupLabel(size, editor, text, arial(12, kBoldFace), palette()));
  }
  // Whether any pixel of `area` is mostly the foreground's dark blue.
  bool hasInk(const CRect &area)
  {
    screen->idle();
    for (int y = int(area.top); y < int(area.bottom); ++y)
      for (int x = int(area.left); x < int(area.right); ++x)
        if (screen->pixel(x, y).red < 128 && screen->pixel(x, y).green < 128) return true;
    return false;
  }
};

// The test editor's "gain" control lies at 10, 10, 110, 60; each label covers
// its lower right part, as the "Detune" caption covers the "nUnison" knob.
TEST_F(LabelTest, ClicksPassThroughLabelsToTheControlBelow)
{
  for (bool heading : {false, true}) {
    calls().clear();
    CControl *label = heading ? static_cast<CControl *>(addHeading(CRect(50, 30, 150, 80), "Misc."))
                              : addLabel(CRect(50, 30, 150, 80), "Detune");
    screen->mouseMoved(CPoint(60, 40));
    EXPECT_EQ(editor->getFrame()->getMouseOverView(), editor->knob);
    screen->click(CPoint(60, 40));
    const std::vector<Call> expected{{"begin", ParameterID::gain, 0},
                                     {"perform", ParameterID::gain, 0.5},
                                     {"end", ParameterID::gain, 0}};
    EXPECT_EQ(expected, calls()) << (heading ? "heading" : "label");
    editor->getFrame()->removeView(label);
  }
}

TEST_F(LabelTest, TheHostMenuOpensForTheControlBelowALabel)
{
  addLabel(CRect(50, 30, 150, 80), "Detune");
  screen->click(CPoint(60, 40), kRButton);
  const std::vector<Call> expected{{"menu", ParameterID::gain, 0}, {"popup", 60, 40}};
  EXPECT_EQ(expected, calls());
}

TEST_F(LabelTest, ALabelDrawsOnlyItsText)
{
  editor->knob->setValueNormalized(1.f); // a red bar over the whole control
  editor->knob->invalid();
  addLabel(CRect(10, 10, 110, 60), "Detune");
  EXPECT_EQ(TestControl::barColour, pixel(12, 12));
  EXPECT_EQ(TestControl::barColour, pixel(107, 57));
  EXPECT_TRUE(hasInk(CRect(40, 25, 80, 45)));
}

TEST_F(LabelTest, AHeadingFillsItsBackgroundAndRulesBothSides)
{
  // 240 wide, 20 high: the rules lie on rows 9 and 10 of the heading.
  const CColor rule = palette().borderLabel;
  addHeading(CRect(460, 100, 700, 120), "Exciter");
  EXPECT_EQ(palette().background, pixel(461, 101));
  EXPECT_EQ(rule, pixel(461, 109));
  EXPECT_EQ(rule, pixel(698, 110));
  EXPECT_NE(rule, pixel(580, 109)); // the text's place
  EXPECT_TRUE(hasInk(CRect(560, 102, 600, 118)));
}

TEST_F(LabelTest, AnEmptyHeadingLeavesTwiceTheMarginBetweenItsRules)
{
  const CColor rule = palette().borderLabel;
  addHeading(CRect(460, 100, 700, 120), "");
  EXPECT_EQ(rule, pixel(568, 109));
  EXPECT_EQ(palette().background, pixel(571, 109));
  EXPECT_EQ(palette().background, pixel(588, 109));
  EXPECT_EQ(rule, pixel(591, 109));
}

TEST_F(LabelTest, TextWiderThanTheHeadingLeavesNoRule)
{
  addHeading(CRect(460, 100, 500, 120), "A heading far wider than forty pixels");
  for (int x : {460, 462, 497, 499}) EXPECT_NE(palette().borderLabel, pixel(x, 109)) << x;
}

} // namespace
} // namespace kelmora_test
