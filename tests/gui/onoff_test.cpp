// The toggle button and the check box: a left click is one begin, perform,
// end group at the host; other buttons do nothing; each draws its state and
// its hover from the palette.
#include "guitest.hpp"

#include "checkbox.hpp"
#include "togglebutton.hpp"

namespace kelmora_test {
namespace {

// Puts the toggle button and the check box through one shared set of click tests, then checks the
// drawing of each by single pixels. The parameterized fixture builds one of the two controls in a
// fixed rectangle; a test sends clicks through the offscreen driver and compares the control's
// value with the calls the host recorded. The drawing tests use the plain fixture, add their own
// control and read pixels, which first draws whatever is invalid.
constexpr ParamID switchId = ParameterID::compressor;
const CRect switchRect(500, 300, 620, 320);
const CPoint inside(560, 310);

enum class Kind { toggleButton, checkBox };

class OnOffClick : public GuiTest, public ::testing::WithParamInterface<Kind> {
protected:
  // The initializer runs after the base constructor, so the editor and its frame already exist.
  // The cast gives both branches of the conditional one type. The frame holds the reference, so
  // the fixture doesn't release the control.
  CControl *control =
    GetParam() == Kind::toggleButton
      ? static_cast<CControl *>(add(new ToggleButton<>(switchRect, editor, switchId, "Compressor",
                                                       arial(12, kBoldFace), palette())))
      : add(new CheckBox<>(switchRect, editor, switchId, "Random Detune", arial(12), palette()));
};

TEST_P(OnOffClick, ALeftClickFlipsTheValueAsOneGesture)
{
  screen->click(inside);
  EXPECT_EQ(1.f, control->getValue());
  expectCalls(switchId, {1.0});
  // expectCalls compares the whole record, so the first click's three calls must go before the
  // second is checked.
  calls().clear();
  screen->click(inside, kLButton | kControl); // no reset to a default
  EXPECT_EQ(0.f, control->getValue());
  expectCalls(switchId, {0.0});
}

TEST_P(OnOffClick, AHostValueBetweenReadsAsOnAndTheNextClickTurnsItOff)
{
  // The host's parameter and the control both start at 0.3. The click must then perform 0, not 1:
  // a value above zero counts as on.
  host.controller->setParamNormalized(switchId, 0.3);
  control->setValueNormalized(0.3f);
  screen->click(inside);
  expectCalls(switchId, {0.0});
}

TEST_P(OnOffClick, OtherButtonsChangeNothing)
{
  host.handler.offerContextMenus = false; // the right button would open the host's menu
  // The last entry holds left and right together, so a press that merely includes the left button
  // must not toggle. The casts give the list a single element type.
  for (int32_t buttons : {int32_t(kMButton), int32_t(kRButton), kLButton | kRButton}) {
    screen->click(inside, buttons);
    EXPECT_EQ(0.f, control->getValue()) << buttons;
  }
  EXPECT_TRUE(calls().empty()) << ::testing::PrintToString(calls());
}

INSTANTIATE_TEST_SUITE_P(Both, OnOffClick, ::testing::Values(Kind::toggleButton, Kind::checkBox),
                         [](const auto &info) {
                           return info.param == Kind::toggleButton ? "ToggleButton" : "CheckBox";
                         });

TEST_F(GuiTest, ToggleButtonFillsWhileOnAndWidensItsFrameOnHover)
{
  auto button = add(new ToggleButton<>(switchRect, editor, switchId, "Compressor",
                                       arial(12, kBoldFace), palette()));
  const CColor fill = palette().boxBackground;
  EXPECT_EQ(fill, pixel(504, 304));
  EXPECT_EQ(fill, pixel(501, 310)) << "a one-pixel frame on the edge";
  EXPECT_EQ(palette().border, pixel(500, 310));

  screen->mouseMoved(inside);
  EXPECT_EQ(palette().highlightButton, pixel(500, 310)) << "two pixels inset by one";
  EXPECT_EQ(palette().highlightButton, pixel(501, 310));
  EXPECT_EQ(fill, pixel(504, 304));

  screen->click(inside);
  EXPECT_EQ(1.f, button->getValue());
  EXPECT_EQ(palette().highlightButton, pixel(504, 304));
  screen->mouseMoved(CPoint(700, 500));
  EXPECT_NE(palette().highlightButton, pixel(500, 310));
}

// 20 pixels high: the square runs from (2, 5) to (12, 15), the mark from
// (4, 7) to (9, 12).
TEST_F(GuiTest, CheckBoxDrawsItsSquareMarkAndHover)
{
  auto box = add(new CheckBox<>(switchRect, editor, switchId, "", arial(12), palette()));
  EXPECT_EQ(palette().borderCheckbox, pixel(501, 310));
  EXPECT_EQ(palette().borderCheckbox, pixel(507, 305));
  EXPECT_EQ(palette().boxBackground, pixel(506, 309));

  box->setValue(1.f);
  box->invalid();
  // The control's top left is (500, 300), so the mark's corner (4, 7) falls on pixel (504, 307).
  // Its far corner (9, 12) is exclusive, which makes (508, 311) the last marked pixel.
  EXPECT_EQ(palette().foreground, pixel(504, 207 + 100));
  EXPECT_EQ(palette().foreground, pixel(508, 211 + 100));
  EXPECT_EQ(palette().boxBackground, pixel(509, 312)) << "the mark stops at (9, 12)";

  screen->mouseMoved(CPoint(600, 310));
  EXPECT_EQ(palette().highlightMain, pixel(506, 309)) << "mark";
  EXPECT_EQ(palette().highlightMain, pixel(501, 310)) << "frame";
}

TEST_F(GuiTest, CheckBoxDrawsItsLabelOnlyWhenItHasOne)
{
  // Scans from x = 520, right of the square that ends at 512, and stops at the first pixel that
  // isn't background. Removing the box keeps it from covering the next call's box.
  const auto inkRight = [this](const std::string &label) {
    auto box = add(new CheckBox<>(switchRect, editor, switchId, label, arial(12), palette()));
    screen->idle();
    bool ink = false;
    for (int x = 520; x < 600 && !ink; ++x)
      for (int y = 302; y < 318 && !ink; ++y) ink = screen->pixel(x, y) != palette().background;
    editor->getFrame()->removeView(box);
    return ink;
  };
  EXPECT_FALSE(inkRight(""));
  EXPECT_TRUE(inkRight("Random Detune"));
}

} // namespace
} // namespace kelmora_test
