// The rotary knob: every way of editing it, each checked by the value it ends
// at and the gesture the host sees, and its drawing of arc, tick and pointer.
#include "guitest.hpp"

#include "knob.hpp"

#include <cmath>

namespace kelmora_test {
namespace {

constexpr ParamID knobId = ParameterID::exciterGain;
constexpr float knobDefault = 0.25f;

struct GestureCase {
  const char *name;
  float start;
  int32_t buttons;          // of the press, the moves and the wheel
  std::vector<double> path; // pointer y after the press, relative to it; none: a click
  float notches;            // a wheel turn instead of a press, unless midDrag
  bool midDrag;             // the turn comes between the press and the release
  float end;
  std::vector<double> performs;
  bool gesture; // begin and end reach the host
};

void PrintTo(const GestureCase &c, std::ostream *os) { *os << c.name; }

class KnobTest : public GuiTest {
protected:
  // As the layout places a knob: a 50 wide cell, 5 pixels margin.
  Knob<> *knob = add(new Knob<>(CRect(500, 105, 550, 145), editor, knobId, palette()));
  const CPoint centre{525, 125};
};

class KnobGesture : public KnobTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(KnobGesture, ValueAndHostSequence)
{
  const auto c = GetParam();
  knob->setDefaultValue(knobDefault);
  knob->setValueNormalized(c.start);
  screen->renderAll(); // the start value is the value last drawn
  calls().clear();

  if (c.notches != 0 && !c.midDrag) {
    screen->wheel(centre, c.notches, kMouseWheelAxisY, c.buttons);
  } else {
    screen->mouseDown(centre, c.buttons);
    for (double dy : c.path) screen->mouseMoved(CPoint(centre.x, centre.y + dy), c.buttons);
    if (c.midDrag) {
      EXPECT_FALSE(screen->wheel(centre, c.notches));
    }
    screen->mouseUp(centre, c.buttons);
  }
  EXPECT_NEAR(c.end, knob->getValueNormalized(), 1e-6);
  expectCalls(knobId, c.performs, c.gesture);
}

constexpr int32_t left = kLButton;
constexpr int32_t shift = kShift;
constexpr int32_t control = kControl;

INSTANTIATE_TEST_SUITE_P(
  Table, KnobGesture,
  ::testing::Values(
    // 0.004 per pixel: 25 pixels are 0.1.
    GestureCase{
      "drag_up", 0.5f, left, {-25, -50, -75, -100}, 0, false, 0.9f, {0.6, 0.7, 0.8, 0.9}, true},
    GestureCase{"drag_down", 0.5f, left, {25, 50}, 0, false, 0.3f, {0.4, 0.3}, true},
    // 0.0008 per pixel with Shift.
    GestureCase{"shift_drag_up",
                0.5f,
                left | shift,
                {-25, -50, -75, -100},
                0,
                false,
                0.58f,
                {0.52, 0.54, 0.56, 0.58},
                true},
    GestureCase{"shift_drag_down", 0.5f, left | shift, {50}, 0, false, 0.46f, {0.46}, true},
    // Stops at the top; a step that changes nothing sends nothing.
    GestureCase{"drag_past_the_top", 0.9f, left, {-25, -50, -75}, 0, false, 1.f, {1.0}, true},
    // Back to the value last drawn before any redraw: still an edit.
    GestureCase{
      "drag_back_to_the_drawn_value", 0.5f, left, {-25, 0}, 0, false, 0.5f, {0.6, 0.5}, true},
    GestureCase{
      "control_click_resets", 0.5f, left | control, {}, 0, false, knobDefault, {knobDefault}, true},
    GestureCase{"control_click_at_the_default",
                knobDefault,
                left | control,
                {},
                0,
                false,
                knobDefault,
                {},
                true},
    GestureCase{"control_shift_drags_finely",
                0.5f,
                left | control | shift,
                {-25},
                0,
                false,
                0.52f,
                {0.52},
                true},
    GestureCase{"middle_button_does_nothing", 0.5f, kMButton, {-25}, 0, false, 0.5f, {}, false},
    // Half the drag sensitivity per notch.
    GestureCase{"wheel_up", 0.5f, 0, {}, 1, false, 0.502f, {0.502}, true},
    GestureCase{"wheel_down_with_shift", 0.5f, shift, {}, -1, false, 0.498f, {0.498}, true},
    GestureCase{"wheel_three_notches", 0.5f, 0, {}, 3, false, 0.506f, {0.506}, true},
    GestureCase{"wheel_during_a_drag_is_refused", 0.5f, left, {}, 1, true, 0.5f, {}, true}),
  [](const auto &info) { return std::string(info.param.name); });

TEST_F(KnobTest, ACancelledDragEndsItsGesture)
{
  knob->setValueNormalized(0.5f);
  screen->renderAll();
  calls().clear();
  screen->mouseDown(centre);
  screen->mouseMoved(CPoint(centre.x, centre.y - 25), kLButton);
  editor->getFrame()->platformOnMouseCancel(); // the window went away mid-drag
  expectCalls(knobId, {0.6, 0.6});
}

class KnobDrawing : public KnobTest {
protected:
  // Radius of the arc's centre line: half the height less half the arc width.
  static constexpr double radius = 16;
  // Pixel at `distance` from the centre towards normalized position p.
  CColor along(double p, double distance)
  {
    const double theta = (2 * p - 1) * 150 * M_PI / 180;
    return pixel(int(std::floor(525 + distance * std::sin(theta))),
                 int(std::floor(125 - distance * std::cos(theta))));
  }
};

TEST_F(KnobDrawing, PointerDefaultTickAndOpenArc)
{
  knob->setDefaultValue(knobDefault);
  knob->setValueNormalized(0.f);
  knob->invalid();
  EXPECT_TRUE(near(palette().foreground, along(0, radius), 8)) << "dot at the start of the arc";
  EXPECT_TRUE(near(palette().foreground, along(0, radius / 2)));
  EXPECT_TRUE(near(palette().unfocused, along(0.5, radius), 8)) << "arc at the top";
  EXPECT_TRUE(near(palette().unfocused, along(knobDefault, radius * 0.75)));
  EXPECT_EQ(palette().background, along(knobDefault, radius * 0.25)) << "tick starts halfway";
  EXPECT_EQ(palette().background, pixel(525, 125 + 16)) << "open at the bottom";
  EXPECT_EQ(palette().background, pixel(502, 107)) << "background fill";

  knob->setValueNormalized(0.5f);
  knob->invalid();
  EXPECT_TRUE(near(palette().foreground, pixel(525, 117), 8)) << "pointer straight up";
  EXPECT_EQ(palette().background, along(0, radius / 2));
}

TEST_F(KnobDrawing, TheArcLightsUpWhileThePointerIsOver)
{
  knob->setValueNormalized(0.f);
  knob->invalid();
  EXPECT_TRUE(near(palette().unfocused, along(0.5, radius), 8));
  screen->mouseMoved(CPoint(525, 125));
  EXPECT_TRUE(near(palette().highlightMain, along(0.5, radius), 8));
  screen->mouseMoved(CPoint(700, 300));
  EXPECT_TRUE(near(palette().unfocused, along(0.5, radius), 8));
}

TEST_F(KnobDrawing, AHostChangeRedrawsOnlyTheKnob)
{
  screen->renderAll();
  knob->setValueNormalized(0.7f);
  knob->invalid();
  ASSERT_EQ(1u, editor->getFrame()->getInvalidRects().size());
  EXPECT_EQ(CRect(500, 105, 550, 145), editor->getFrame()->getInvalidRects()[0]);
}

} // namespace
} // namespace kelmora_test
