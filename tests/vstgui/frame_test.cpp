// The frame's dispatch of mouse, wheel and key events, focus, mouse
// observers and the lazy redraw of invalid rectangles.
#include "testsupport.hpp"

#include <gtest/gtest.h>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;

// Two overlapping views: a (10..60) below b (40..90), both 10..40 high.
struct TwoViews : ::testing::Test {
  // Declared first so that it is destroyed last: the views write to it by reference and live until
  // the frame lets go of them.
  Log log;
  OffscreenFrame f;
  RecordingView *a = new RecordingView(CRect(10, 10, 60, 40), "a", log);
  RecordingView *b = new RecordingView(CRect(40, 10, 90, 40), "b", log);
  TwoViews()
  {
    // Adding order is stacking order. With b added second, b wins the strip from x = 40 to 60 that
    // both cover. The frame takes over both references, so nothing here is deleted by hand.
    f.frame->addView(a);
    f.frame->addView(b);
  }
};

TEST_F(TwoViews, ClickGoesToTopmostVisibleView)
{
  // x = 50 lies in the overlap. Only the last entry is checked, because the first press also logs
  // that the pointer entered b.
  f.driver.mouseDown(CPoint(50, 20));
  EXPECT_EQ(log.back(), "b down 50,20 2");
  f.driver.mouseUp(CPoint(50, 20));
  b->setVisible(false);
  log.clear();
  // Hiding b alone does not hand the hover to a; the next mouse event does, which is why the exit
  // and enter come before the press.
  f.driver.mouseDown(CPoint(50, 20));
  EXPECT_EQ(log, (Log{"b exited", "a entered", "a down 50,20 2"}));
  f.driver.mouseUp(CPoint(50, 20));
  log.clear();
  // (150, 80) is inside the frame but over no view. The hover is still updated, so a gets its exit
  // although the press goes unhandled.
  EXPECT_EQ(f.driver.mouseDown(CPoint(150, 80)), kMouseEventNotHandled);
  EXPECT_EQ(log, (Log{"a exited"}));
}

TEST_F(TwoViews, DragKeepsTheMouseUntilRelease)
{
  // Hovering a first gets its enter out of the way, so the cleared log holds only what the drag
  // causes.
  f.driver.mouseMoved(CPoint(20, 20));
  f.driver.mouseDown(CPoint(20, 20));
  log.clear();
  f.driver.mouseMoved(CPoint(80, 30), kLButton);
  // (150, 90) is outside both views, and a still receives it because it holds the mouse. The
  // trailing 2 in the log is kLButton; after the release, moves carry 0.
  f.driver.mouseMoved(CPoint(150, 90), kLButton);
  f.driver.mouseUp(CPoint(80, 30));
  // Hover is frozen during the drag and catches up on release.
  EXPECT_EQ(log,
            (Log{"a moved 80,30 2", "a moved 150,90 2", "a up 80,30 2", "a exited", "b entered"}));
  log.clear();
  f.driver.mouseMoved(CPoint(85, 30));
  EXPECT_EQ(log, (Log{"b moved 85,30 0"}));
}

TEST_F(TwoViews, ViewsThatDoNotWantTheDragDoNotGetIt)
{
  // Either result leaves no view holding the mouse. The move still reaches a because the pointer
  // is over it, as plain hover, while the release is not delivered to it.
  for (auto result : {kMouseDownEventHandledButDontNeedMovedOrUpEvents, kMouseEventNotHandled}) {
    a->downResult = result;
    f.driver.mouseDown(CPoint(20, 20));
    EXPECT_EQ(f.frame->getMouseDownView(), nullptr);
    log.clear();
    f.driver.mouseMoved(CPoint(25, 20), kLButton);
    f.driver.mouseUp(CPoint(25, 20));
    EXPECT_EQ(log, (Log{"a moved 25,20 2"}));
  }
}

TEST_F(TwoViews, EnterAndExitFollowThePointer)
{
  f.driver.mouseMoved(CPoint(20, 20));
  // A move within the same view logs no second enter. Later, x = 45 is in the overlap and so
  // belongs to b, the upper view.
  f.driver.mouseMoved(CPoint(30, 20));
  f.driver.mouseMoved(CPoint(70, 20));
  f.driver.mouseMoved(CPoint(150, 20));
  f.driver.mouseMoved(CPoint(45, 20));
  f.driver.mouseExited();
  EXPECT_EQ(log, (Log{"a entered", "a moved 20,20 0", "a moved 30,20 0", "a exited", "b entered",
                      "b moved 70,20 0", "b exited", "b entered", "b moved 45,20 0", "b exited"}));
}

TEST_F(TwoViews, CancelEndsTheDrag)
{
  f.driver.mouseDown(CPoint(20, 20));
  f.frame->platformOnMouseCancel();
  log.clear();
  // The move arrives as hover and would look the same during a drag, so the null
  // getMouseDownView() below is what shows that the drag is over.
  f.driver.mouseMoved(CPoint(22, 20), kLButton);
  EXPECT_EQ(log, (Log{"a moved 22,20 2"}));
  EXPECT_EQ(f.frame->getMouseDownView(), nullptr);
}

TEST_F(TwoViews, RemovingTheDraggedViewCancelsTheDrag)
{
  f.driver.mouseDown(CPoint(20, 20));
  // removeView drops the frame's reference. This extra one keeps the view alive to log the cancel
  // and be checked, and is given back at the end.
  a->remember();
  f.frame->removeView(a);
  EXPECT_EQ(log.back(), "a cancel");
  EXPECT_EQ(f.frame->getMouseDownView(), nullptr);
  // The hover has to be cleared along with the drag, or the frame would keep a pointer to a view
  // it no longer holds. No exit is logged after the cancel.
  EXPECT_EQ(f.frame->getMouseOverView(), nullptr);
  log.clear();
  f.driver.mouseUp(CPoint(20, 20));
  EXPECT_TRUE(log.empty());
  a->forget();
}

// The casts to RecordingView hold only where every view that can be entered is one, as in
// TwoViews. Moves are reported as not handled so that they go on to the views.
struct Observer : IMouseObserver {
  explicit Observer(Log &log) : log(log) {}
  void onMouseEntered(CView *view, CFrame *) override
  {
    log.push_back("observer entered " + static_cast<RecordingView *>(view)->name);
  }
  void onMouseExited(CView *view, CFrame *) override
  {
    log.push_back("observer exited " + static_cast<RecordingView *>(view)->name);
  }
  CMouseEventResult onMouseMoved(CFrame *, const CPoint &, const CButtonState &) override
  {
    log.push_back("observer moved");
    return kMouseEventNotHandled;
  }
  CMouseEventResult onMouseDown(CFrame *, const CPoint &, const CButtonState &buttons) override
  {
    log.push_back("observer down " + std::to_string(buttons()));
    // getButtonState() leaves out the modifier keys, so a right click with Shift still equals
    // kRButton. The line above logs the full value: 8 + 16 = 24.
    return buttons.getButtonState() == kRButton ? kMouseEventHandled : kMouseEventNotHandled;
  }
  Log &log;
};

TEST_F(TwoViews, ObserversSeeEventsBeforeViews)
{
  Observer observer(log);
  f.frame->registerMouseObserver(&observer);
  // The observer hears of the press before a is entered, but of the enter only after a itself. The
  // later right click stops at the observer, so no view logs it.
  f.driver.mouseDown(CPoint(20, 20), kLButton);
  f.driver.mouseUp(CPoint(20, 20), kLButton);
  // A click the observer takes never reaches the view.
  f.driver.mouseDown(CPoint(20, 20), kRButton | kShift);
  f.driver.mouseMoved(CPoint(70, 20));
  EXPECT_EQ(log, (Log{"observer down 2", "a entered", "observer entered a", "a down 20,20 2",
                      "a up 20,20 2", "observer down 24", "observer moved", "a exited",
                      "observer exited a", "b entered", "observer entered b", "b moved 70,20 0"}));
  // The observer is a local that is destroyed before the fixture's frame, so it has to be
  // unregistered here. The same button then reaches b.
  f.frame->unregisterMouseObserver(&observer);
  log.clear();
  f.driver.mouseDown(CPoint(70, 20), kRButton);
  EXPECT_EQ(log, (Log{"b down 70,20 8"}));
}

TEST_F(TwoViews, WheelGoesToTheViewUnderThePointer)
{
  // No mouse move comes first and no enter is logged, so the wheel finds its view from its own
  // position and leaves the hover alone. The last number is the modifier state, 16 for Shift. The
  // distance is logged in four characters, hence 1.00 but -1.0.
  EXPECT_TRUE(f.driver.wheel(CPoint(20, 20), 1.f, kMouseWheelAxisY, kShift));
  EXPECT_TRUE(f.driver.wheel(CPoint(70, 20), -1.f, kMouseWheelAxisX));
  EXPECT_FALSE(f.driver.wheel(CPoint(150, 80), 1.f));
  EXPECT_EQ(log, (Log{"a wheel 20,20 y 1.00 16", "b wheel 70,20 x -1.0 0"}));
}

TEST_F(TwoViews, FocusFollowsClicksOnViewsThatWantIt)
{
  a->setWantsFocus(true);
  // Before the click nothing has focus, so the key is reported as unhandled.
  EXPECT_FALSE(f.driver.keyDown('t'));
  f.driver.click(CPoint(20, 20));
  EXPECT_EQ(f.frame->getFocusView(), a);
  log.clear();
  EXPECT_TRUE(f.driver.keyDown('t', MODIFIER_SHIFT));
  EXPECT_EQ(log, (Log{"a key t"}));

  // A key the view does not use is not handled by the frame either.
  a->keyResult = -1;
  EXPECT_FALSE(f.driver.keyDown('q'));
  a->keyResult = 1;

  // A click on a view that does not want focus, or on nothing, clears it.
  f.driver.click(CPoint(70, 20));
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  f.driver.click(CPoint(20, 20));
  f.driver.click(CPoint(150, 80));
  EXPECT_EQ(f.frame->getFocusView(), nullptr);

  // Views that do not want focus cannot be given it.
  EXPECT_FALSE(f.frame->setFocusView(b));
  log.clear();
  EXPECT_FALSE(f.driver.keyDown('t'));
  EXPECT_TRUE(log.empty());
}

TEST_F(TwoViews, TabMovesFocusAndHiddenViewsLoseIt)
{
  a->setWantsFocus(true);
  b->setWantsFocus(true);
  // A view that used the key would stop the frame from seeing it, and the focus would stay where
  // it is.
  a->keyResult = b->keyResult = -1; // the views leave tab to the frame
  VstKeyCode tab;
  tab.virt = VKEY_TAB;
  // From no focus, Tab starts at the first view added and then follows adding order; Shift turns
  // it round.
  EXPECT_TRUE(f.driver.keyDown(tab));
  EXPECT_EQ(f.frame->getFocusView(), a);
  EXPECT_TRUE(f.driver.keyDown(tab));
  EXPECT_EQ(f.frame->getFocusView(), b);
  tab.modifier = MODIFIER_SHIFT;
  EXPECT_TRUE(f.driver.keyDown(tab));
  EXPECT_EQ(f.frame->getFocusView(), a);
  log.clear();
  // Hiding the focused view clears the focus and does not pass it to b, although b wants it.
  a->setVisible(false);
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  EXPECT_EQ(log, (Log{"a looseFocus"}));
}

TEST_F(TwoViews, RemovingTheFocusViewClearsFocus)
{
  b->setWantsFocus(true);
  f.driver.click(CPoint(70, 20));
  ASSERT_EQ(f.frame->getFocusView(), b);
  // This may be the last reference to b, so the view is not touched afterwards; only the frame is
  // asked.
  f.frame->removeView(b);
  EXPECT_EQ(f.frame->getFocusView(), nullptr);
  EXPECT_FALSE(f.driver.keyDown('x'));
}

TEST_F(TwoViews, RedrawIsLazyAndLimitedToInvalidViews)
{
  // The first idle draws what is invalid from setup, which gives the counts a settled base. The
  // second must draw nothing.
  f.driver.idle();
  EXPECT_FALSE(f.frame->hasInvalidRects());
  const int aDraws = a->draws, bDraws = b->draws;
  f.driver.idle();
  EXPECT_EQ(a->draws, aDraws);

  // Marking only records the rectangle; the idle call draws it.
  a->invalidRect(CRect(12, 12, 20, 20));
  EXPECT_EQ(f.frame->getInvalidRects(), (std::vector<CRect>{CRect(12, 12, 20, 20)}));
  EXPECT_EQ(a->draws, aDraws);
  f.driver.idle();
  EXPECT_EQ(a->draws, aDraws + 1);
  EXPECT_EQ(b->draws, bDraws);
  EXPECT_FALSE(f.frame->hasInvalidRects());

  // Overlapping marks merge; rectangles are cut to the frame.
  a->invalid();
  b->invalid();
  f.frame->invalidRect(CRect(150, 50, 400, 400));
  EXPECT_EQ(f.frame->getInvalidRects(),
            (std::vector<CRect>{CRect(10, 10, 90, 40), CRect(150, 50, 200, 100)}));

  // A hidden view is not drawn, and hiding it redraws its place.
  f.driver.idle();
  // x = 80 is covered by b alone, as a ends at 60. The pixel is therefore background while b is
  // hidden and red once it is back, with no view beneath to confuse the result.
  b->color = kRedCColor;
  b->setVisible(false);
  EXPECT_TRUE(f.frame->hasInvalidRects());
  f.driver.idle();
  EXPECT_EQ(f.driver.pixel(80, 20), kWhiteCColor);
  b->setVisible(true);
  f.driver.idle();
  EXPECT_EQ(f.driver.pixel(80, 20), kRedCColor);
}

TEST(Frame, NestedContainerPassesLocalCoordinates)
{
  Log log;
  OffscreenFrame f;
  auto container = new CViewContainer(CRect(100, 50, 200, 100));
  auto inner = new RecordingView(CRect(10, 10, 30, 30), "inner", log);
  container->addView(inner);
  f.frame->addView(container);
  // Without kDeep the search stops at the frame's direct child; with it, the search goes down into
  // containers.
  EXPECT_EQ(f.frame->getViewAt(CPoint(115, 65)), container);
  EXPECT_EQ(f.frame->getViewAt(CPoint(115, 65), GetViewOptions(GetViewOptions::kDeep)), inner);
  // Each level subtracts its origin: (115, 65) less the container's (100, 50) gives the (15, 15)
  // that the inner view logs.
  f.driver.mouseDown(CPoint(115, 65));
  EXPECT_EQ(log.back(), "inner down 15,15 2");
  inner->color = kBlueCColor;
  f.driver.renderAll();
  // Drawing adds the same offset, so the inner view starts at frame x 100 + 10 = 110. 112 is
  // inside it, and 108 is in the container but left of the view.
  EXPECT_EQ(f.driver.pixel(112, 62), kBlueCColor);
  EXPECT_EQ(f.driver.pixel(108, 62), kWhiteCColor);
}

TEST(Frame, ReferencesAreReleasedWithTheFrame)
{
  Log log;
  auto view = new RecordingView(CRect(0, 0, 10, 10), "v", log);
  view->remember(); // the test's reference besides the frame's
  {
    OffscreenFrame f;
    f.frame->addView(view);
    // Creation gives one reference and remember() a second. The count is still 2 after addView, so
    // the frame took over the first and added none.
    EXPECT_EQ(view->getNbReference(), 2);
    EXPECT_EQ(view->getFrame(), f.frame);
  }
  EXPECT_EQ(view->getNbReference(), 1);
  // The surviving view must also forget its frame, since that pointer would otherwise refer to a
  // destroyed object.
  EXPECT_EQ(view->getFrame(), nullptr);
  view->forget();
}

TEST(Frame, OpensOnceAndOnlyOnSupportedPlatforms)
{
  auto frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  // A refused platform does not use up the frame: the offscreen open after it succeeds, and only
  // then is a further open refused.
  EXPECT_FALSE(frame->open(nullptr, PlatformType::kHWND));
  EXPECT_TRUE(frame->open(nullptr, PlatformType::kOffscreen));
  EXPECT_FALSE(frame->open(nullptr, PlatformType::kOffscreen));
  frame->close();
}

} // namespace
} // namespace VSTGUI::Test
