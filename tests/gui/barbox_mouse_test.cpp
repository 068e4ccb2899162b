// The bar graph's mouse table through the offscreen frame: each gesture's
// values and the edit groups the host sees, locks against fast drags and
// resets, the right-click menu for the bar's parameter, the wheel, release
// and cancel; and keys through the frame: focus, keys away from the control,
// a key while a drag holds the pointer outside, undo of the opened values.
#include "barbox_fixture.hpp"

namespace kelmora_test {
namespace {

using BarBoxMouse = BarBoxTest;

constexpr int all = -1; // an edit of every bar, in order

const BarValues ramp{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}; // the comb defaults are 0.5

struct At {
  int bar;
  double value; // the pointer height that stands for it
};

struct Gesture {
  const char *what;
  int32_t buttons;
  std::vector<At> points; // press, then moves
  BarLocks locks;
  BarValues after;
  BarLocks locksAfter;   // empty: unchanged
  std::vector<int> sent; // bars edited before the release, `all` for every bar
};

TEST_F(BarBoxMouse, GestureTable)
{
  const BarLocks none(8, 0);
  const BarLocks bar3{0, 0, 0, 1, 0, 0, 0, 0};
  const Gesture gestures[] = {
    {"left press", kLButton, {{2, 0.8}}, none, {0, 0.1, 0.8, 0.3, 0.4, 0.5, 0.6, 0.7}, {}, {2}},
    {"left drag filling between two events",
     kLButton,
     {{2, 0.9}, {5, 0.3}},
     none,
     {0, 0.1, 0.9, 0.75, 0.45, 0.3, 0.6, 0.7},
     {},
     {2, all}},
    {"fast left drag over a locked bar",
     kLButton,
     {{2, 0.9}, {5, 0.3}},
     bar3,
     {0, 0.1, 0.9, 0.3, 0.45, 0.3, 0.6, 0.7},
     {},
     {2, all}},
    {"left drag within one bar takes the previous height",
     kLButton,
     {{2, 0.9}, {2, 0.4}, {2, 0.1}},
     none,
     {0, 0.1, 0.4, 0.3, 0.4, 0.5, 0.6, 0.7},
     {},
     {2, 2, 2}},
    {"Control left drag resets",
     kLButton | kControl,
     {{2, 0.9}, {5, 0.9}},
     none,
     {0, 0.1, 0.5, 0.5, 0.5, 0.5, 0.6, 0.7},
     {},
     {2, all}},
    {"Control left drag passes a locked bar",
     kLButton | kControl,
     {{2, 0.9}, {5, 0.9}},
     bar3,
     {0, 0.1, 0.5, 0.3, 0.5, 0.5, 0.6, 0.7},
     {},
     {2, all}},
    {"Control Shift left drag skips between frames",
     kLButton | kControl | kShift,
     {{1, 0.9}, {4, 0.2}},
     none,
     {0, 0.9, 0.2, 0.3, 0.2, 0.5, 0.6, 0.7},
     {},
     {1, 4}},
    {"middle drag draws a line from the press point",
     kMButton,
     {{1, 0.9}, {3, 0.1}, {5, 0.5}},
     none,
     {0, 0.9, 0.8333333, 0.7, 0.5666667, 0.5, 0.6, 0.7},
     {},
     {1, all, all}},
    {"Control middle drag resets from the press point",
     kMButton | kControl,
     {{1, 0.9}, {4, 0.9}},
     none,
     {0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.6, 0.7},
     {},
     {1, all}},
    {"Control middle drag from a locked bar changes nothing",
     kMButton | kControl,
     {{3, 0.9}, {6, 0.9}},
     bar3,
     ramp,
     {},
     {}},
    {"Shift middle drag edits the pressed bar only",
     kMButton | kShift,
     {{2, 0.8}, {6, 0.3}, {6, -1.5}},
     none,
     {0, 0.1, 0, 0.3, 0.4, 0.5, 0.6, 0.7},
     {},
     {2, 2, 2}},
    {"Control Shift middle drag locks a range",
     kMButton | kControl | kShift,
     {{2, 0.8}, {5, 0.2}},
     none,
     ramp,
     {0, 0, 1, 1, 1, 1, 0, 0},
     {}},
    {"Control Shift middle drag from a locked bar unlocks",
     kMButton | kControl | kShift,
     {{3, 0.8}, {1, 0.2}},
     {0, 1, 0, 1, 1, 0, 0, 0},
     ramp,
     {0, 0, 0, 0, 1, 0, 0, 0},
     {}},
  };

  CombBox *combs = editor->combs;
  for (const Gesture &g : gestures) {
    SCOPED_TRACE(g.what);
    combs->value = ramp;
    combs->barState = g.locks;
    clearCalls();

    auto point = [](const At &at) { return CPoint(combX(size_t(at.bar)), combY(at.value)); };
    screen->mouseDown(point(g.points[0]), g.buttons);
    for (size_t i = 1; i < g.points.size(); ++i) screen->mouseMoved(point(g.points[i]), g.buttons);

    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(g.after[i], combs->value[i], 1e-6) << "bar " << i;
    EXPECT_EQ(g.locksAfter.empty() ? g.locks : g.locksAfter, combs->barState);

    // Each single-bar edit is one group, each line edit a group per bar.
    std::vector<Edit> expected;
    for (int bar : g.sent) {
      if (bar == all) {
        for (size_t i = 0; i < 8; ++i) expected.push_back({ParameterID::combTime0 + int64_t(i), 0});
      } else {
        expected.push_back({ParameterID::combTime0 + bar, 0});
      }
    }
    const std::vector<Edit> sent = edits();
    ASSERT_EQ(expected.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(expected[i].id, sent[i].id) << "group " << i;

    // The release sends every bar and records the result.
    clearCalls();
    screen->mouseUp(point(g.points.back()), g.buttons);
    std::vector<Edit> released;
    for (size_t i = 0; i < 8; ++i)
      released.push_back({ParameterID::combTime0 + int64_t(i), combs->value[i]});
    EXPECT_EQ(released, edits());
    EXPECT_EQ(combs->value, combs->undoValue.back());
  }
}

TEST_F(BarBoxMouse, RightClickAsksForTheBarsParameterMenu)
{
  FrequencyBox *frequencies = editor->frequencies;
  const BarValues before = frequencies->value;
  const CPoint where(100 + 18 * 5 + 9, 350); // bar 5

  EXPECT_EQ(kMouseDownEventHandledButDontNeedMovedOrUpEvents, screen->mouseDown(where, kRButton));
  const std::vector<Call> expected{
    {"menu", ParameterID::frequency0 + 5, 0},
    {"popup", int64_t(where.x), where.y},
  };
  EXPECT_EQ(expected, handler.calls);
  EXPECT_EQ(static_cast<IPlugView *>(editor), handler.lastMenuView);
  EXPECT_EQ(nullptr, editor->getFrame()->getMouseDownView()); // not captured
  EXPECT_EQ(0, FakeContextMenu::live);

  // A host without context menus: no menu, and the click is not used.
  clearCalls();
  handler.offerContextMenus = false;
  EXPECT_EQ(kMouseEventNotHandled, screen->mouseDown(where, kRButton));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(before, frequencies->value);
}

TEST_F(BarBoxMouse, WheelStepsTheBarUnderThePointer)
{
  CombBox *combs = editor->combs;
  const UndoRing ring = combs->undoValue;
  screen->mouseMoved(CPoint(combX(2), 150));

  EXPECT_TRUE(screen->wheel(CPoint(combX(2), 150), 2));
  EXPECT_NEAR(0.52, combs->value[2], 1e-9);
  EXPECT_EQ((std::vector<Edit>{{ParameterID::combTime0 + 2, combs->value[2]}}), edits());
  EXPECT_TRUE(screen->wheel(CPoint(combX(2), 150), -1, kMouseWheelAxisY, kShift));
  EXPECT_NEAR(0.519, combs->value[2], 1e-9);
  EXPECT_FALSE(screen->wheel(CPoint(combX(2), 150), 1, kMouseWheelAxisX));
  EXPECT_NEAR(0.519, combs->value[2], 1e-9);

  combs->barState[2] = 1;
  clearCalls();
  EXPECT_TRUE(screen->wheel(CPoint(combX(2), 150), 3));
  EXPECT_NEAR(0.519, combs->value[2], 1e-9);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(ring, combs->undoValue); // wheel steps are not recorded
}

TEST_F(BarBoxMouse, CancelSendsEveryBarAndRecordsTheDrag)
{
  CombBox *combs = editor->combs;
  screen->mouseDown(CPoint(combX(1), combY(0.9)));
  screen->mouseMoved(CPoint(combX(3), combY(0.1)), kLButton);
  screen->idle(); // a redraw during the drag
  clearCalls();
  editor->getFrame()->platformOnMouseCancel();
  EXPECT_EQ(8u, edits().size());
  EXPECT_EQ(combs->value, combs->undoValue.back());
  EXPECT_NEAR(0.1, combs->value[3], 1e-6);
}

TEST_F(BarBoxMouse, KeysWorkFromThePointersBarOnlyOverTheControl)
{
  CombBox *combs = editor->combs;
  combs->value = ramp;
  screen->click(CPoint(combX(7), combY(0.7))); // takes the focus, sets bar 7 to 0.7
  EXPECT_EQ(static_cast<CView *>(combs), editor->getFrame()->getFocusView());

  screen->mouseMoved(CPoint(combX(4), 150));
  clearCalls();
  EXPECT_TRUE(screen->keyDown('s')); // descending from bar 4
  EXPECT_EQ((BarValues{0, 0.1, 0.2, 0.3, 0.7, 0.6, 0.5, 0.4}), combs->value);
  EXPECT_EQ(8u, edits().size());
  EXPECT_EQ(combs->value, combs->undoValue.back());

  clearCalls();
  EXPECT_FALSE(screen->keyDown('x')); // not a bar-graph key: back to the host
  EXPECT_FALSE(screen->keyDown(' '));

  // Away from the control the keys go back to the host (its transport keys).
  const UndoRing ring = combs->undoValue;
  screen->mouseMoved(CPoint(600, 600));
  EXPECT_FALSE(screen->keyDown('1'));
  EXPECT_FALSE(screen->keyDown('s'));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(ring, combs->undoValue);
  EXPECT_EQ(static_cast<CView *>(combs), editor->getFrame()->getFocusView());
}

TEST_F(BarBoxMouse, AKeyWhileADragHoldsThePointerLeftOfTheControl)
{
  CombBox *combs = editor->combs;
  combs->value = ramp;
  combs->value[0] = 0.5;
  screen->mouseDown(CPoint(combX(0), combY(0.5)));
  screen->mouseMoved(CPoint(20, combY(0.5)), kLButton); // 80 pixels left of the box
  EXPECT_TRUE(screen->keyDown('1'));                    // works from bar 0
  EXPECT_NEAR(0.45, combs->value[0], 1e-12);
  EXPECT_NEAR(0.63, combs->value[7], 1e-12);
  screen->mouseUp(CPoint(20, combY(0.5)));
}

TEST_F(BarBoxMouse, UndoNeverLosesTheOpenedValues)
{
  // Re-open with stored values that differ from the defaults.
  editor->close();
  for (ParamID i = 0; i < 8; ++i)
    controller->setParamNormalized(ParameterID::combTime0 + i, 0.1 * i);
  ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  screen = std::make_unique<Offscreen>(editor->getFrame());
  CombBox *combs = editor->combs;
  const BarValues opened = combs->value;
  ASSERT_NEAR(0.7, opened[7], 1e-12);

  screen->mouseMoved(CPoint(combX(3), 150));
  screen->click(CPoint(combX(3), 150));
  clearCalls();
  screen->keyDown('z');
  EXPECT_EQ(opened, combs->value);
  EXPECT_NEAR(0.7, controller->getParamNormalized(ParameterID::combTime0 + 7), 1e-12);
  EXPECT_EQ(8u, edits().size());

  // After one click (ring: opened three times, then the click) a redo
  // brings the click back; a further undo the opened values again.
  screen->keyDown('z', MODIFIER_SHIFT);
  EXPECT_NEAR(0.5, combs->value[3], 1e-12);
  screen->keyDown('z', MODIFIER_CONTROL); // Control makes no difference
  EXPECT_EQ(opened, combs->value);
  for (int i = 0; i < 4; ++i) screen->keyDown('z');
  EXPECT_EQ(opened, combs->value); // every earlier state is the opened one
}

} // namespace
} // namespace kelmora_test
