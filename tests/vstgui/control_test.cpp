// CControl: value range and normalization, dirty tracking, edit gestures
// counted through the frame, and the Control-click reset.
#include "testsupport.hpp"

#include <gtest/gtest.h>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;

// A control with tag 7 in an offscreen frame, with two separate logs: log for what its listener
// hears and editor.log for what passes through the frame. The order of the members matters, since
// the listener refers to log and the frame to editor. The frame takes over the control in addView,
// so the tests do not release it.
struct ControlInFrame : ::testing::Test {
  Log log;
  RecordingListener listener{log};
  RecordingEditor editor;
  OffscreenFrame f{CRect(0, 0, 100, 100), &editor};
  CControl *control = new CControl(CRect(0, 0, 50, 50), &listener, 7);
  ControlInFrame() { f.frame->addView(control); }
};

// Edits nest by counting. The first begin and the last end are passed on, and the pair in between
// changes only the count.
TEST_F(ControlInFrame, OnlyTheOutermostEditPairReachesTheEditor)
{
  control->beginEdit();
  control->beginEdit();
  EXPECT_EQ(control->getEditing(), 2);
  control->endEdit();
  EXPECT_TRUE(control->isEditing());
  control->endEdit();
  EXPECT_FALSE(control->isEditing());
  // An unmatched end is ignored.
  control->endEdit();
  // The count stays at zero and does not become negative, which would swallow the next real begin.
  // The logs below show that the unmatched end was not announced either.
  EXPECT_EQ(control->getEditing(), 0);
  EXPECT_EQ(editor.log, (Log{"begin 7", "end 7"}));
  EXPECT_EQ(log, (Log{"listener begin", "listener end"}));
}

TEST_F(ControlInFrame, EditsOutsideAFrameReachOnlyTheListener)
{
  // Removing the view gives up the frame's reference, so the test takes one of its own first and
  // returns it with forget() at the end. Without it the control would be gone before beginEdit().
  control->remember();
  f.frame->removeView(control);
  control->beginEdit();
  control->endEdit();
  EXPECT_TRUE(editor.log.empty());
  EXPECT_EQ(log, (Log{"listener begin", "listener end"}));
  control->forget();
}

struct DefaultCase {
  const char *name;
  int32_t buttons;
  bool applies;
};

// Makes googletest print the case's name in place of the raw bytes of the struct.
void PrintTo(const DefaultCase &c, std::ostream *os) { *os << c.name; }

class CheckDefaultValue : public ControlInFrame,
                          public ::testing::WithParamInterface<DefaultCase> {};

// The default and the value must differ here, otherwise there would be nothing to reset and no
// edit to observe.
TEST_P(CheckDefaultValue, ExactlyControlResets)
{
  const auto param = GetParam();
  control->setDefaultValue(0.25f);
  control->setValue(0.8f);
  // Clears the mark left by setValue, so that a dirty control at the end can only come from the
  // reset.
  control->setDirty(false);
  EXPECT_EQ(control->checkDefaultValue(param.buttons), param.applies);
  if (param.applies) {
    EXPECT_FLOAT_EQ(control->getValue(), 0.25f);
    // The new value is announced inside the begin and end pair, so that a host can record it as
    // one gesture.
    EXPECT_EQ(log, (Log{"listener begin", "valueChanged 7 0.25", "listener end"}));
    EXPECT_EQ(editor.log, (Log{"begin 7", "end 7"}));
    EXPECT_TRUE(control->isDirty());
  } else {
    EXPECT_FLOAT_EQ(control->getValue(), 0.8f);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(editor.log.empty());
  }
}

// Control is what counts, with the left button, the right one or none at all. Adding Shift, Alt or
// Apple turns the reset off, which leaves those combinations free for other gestures.
INSTANTIATE_TEST_SUITE_P(
  Modifiers, CheckDefaultValue,
  ::testing::Values(DefaultCase{"control_left", kLButton | kControl, true},
                    DefaultCase{"control_right", kRButton | kControl, true},
                    DefaultCase{"control_only", kControl, true},
                    DefaultCase{"no_modifier", kLButton, false},
                    DefaultCase{"shift", kLButton | kShift, false},
                    DefaultCase{"control_shift", kLButton | kControl | kShift, false},
                    DefaultCase{"control_alt", kLButton | kControl | kAlt, false},
                    DefaultCase{"control_apple", kLButton | kControl | kApple, false}));

// The result says that the click was a reset gesture, not that the value moved, so a caller can
// treat it as handled. With nothing to change no edit is opened, and the logs stay empty.
TEST_F(ControlInFrame, ControlClickAtTheDefaultChangesNothingButReportsTrue)
{
  control->setDefaultValue(0.5f);
  control->setValue(0.5f);
  EXPECT_TRUE(control->checkDefaultValue(kLButton | kControl));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(editor.log.empty());
}

TEST(Control, NormalizedValueFollowsTheRange)
{
  Log log;
  RecordingListener listener(log);
  auto control = makeOwned<CControl>(CRect(0, 0, 1, 1), &listener, 1);
  EXPECT_EQ(control->getMin(), 0.f);
  EXPECT_EQ(control->getMax(), 1.f);
  control->setMin(-2);
  control->setMax(6);
  // The range is 8 wide from -2, so 0.25 gives -2 + 0.25 * 8 = 0.
  control->setValueNormalized(0.25f);
  EXPECT_FLOAT_EQ(control->getValue(), 0.f);
  EXPECT_FLOAT_EQ(control->getValueNormalized(), 0.25f);
  // Normalized values outside 0 to 1 end at the limits: 1.7 gives the maximum 6, and -0.2 below
  // gives the minimum -2.
  control->setValueNormalized(1.7f);
  EXPECT_FLOAT_EQ(control->getValue(), 6.f);
  control->setValueNormalized(-0.2f);
  EXPECT_FLOAT_EQ(control->getValue(), -2.f);
  // setValueNormalized is a host-side change: the listener hears nothing.
  EXPECT_TRUE(log.empty());
  // Minimum and maximum are now equal. The normalized value is then 0, where dividing by the width
  // of the range would give no number.
  control->setMax(-2);
  EXPECT_EQ(control->getValueNormalized(), 0.f);
}

// Uses the default range of 0 to 1: 1.3 ends at 1, -0.1 at 0, and 0.4 lies inside and is kept.
TEST(Control, BounceValueClampsIntoTheRange)
{
  auto control = makeOwned<CControl>(CRect(0, 0, 1, 1));
  for (auto [in, out] : {std::pair{1.3f, 1.f}, {-0.1f, 0.f}, {0.4f, 0.4f}}) {
    control->setValue(in);
    control->bounceValue();
    EXPECT_FLOAT_EQ(control->getValue(), out) << in;
  }
}

TEST(Control, DirtyWhileTheValueDiffersFromTheLastDrawn)
{
  auto control = makeOwned<CControl>(CRect(0, 0, 1, 1));
  control->setValue(0.3f);
  EXPECT_TRUE(control->isDirty());
  // Clearing the mark also records the present value as the old one, which later changes are
  // measured against.
  control->setDirty(false);
  EXPECT_FALSE(control->isDirty());
  EXPECT_FLOAT_EQ(control->getOldValue(), 0.3f);
  control->setValue(0.6f);
  EXPECT_TRUE(control->isDirty());
  EXPECT_FLOAT_EQ(control->getOldValue(), 0.3f);
  // Going back to the recorded 0.3 makes the control clean again without a redraw, since dirtiness
  // follows from comparing the two values and not from a flag that setValue sets.
  control->setValue(0.3f);
  EXPECT_FALSE(control->isDirty());
  // Forces the mark although value and old value are equal at this point.
  control->setDirty(true);
  EXPECT_TRUE(control->isDirty());
}

// Redrawing through the frame has the same effect as setDirty(false): the value shown becomes the
// old value.
TEST_F(ControlInFrame, DrawingMarksTheControlClean)
{
  control->setValue(0.9f);
  ASSERT_TRUE(control->isDirty());
  control->invalid();
  f.driver.idle();
  EXPECT_FALSE(control->isDirty());
  EXPECT_FLOAT_EQ(control->getOldValue(), 0.9f);
}

TEST(Control, TagChangeIsAnnounced)
{
  // Records the tag as the control reports it at each call. The first call comes while the tag is
  // still 3 and the second once it is 9, so a listener can drop the old tag and then take up the
  // new one.
  struct TagListener : IControlListener {
    void valueChanged(CControl *) override {}
    void controlTagWillChange(CControl *c) override { seen.push_back(c->getTag()); }
    void controlTagDidChange(CControl *c) override { seen.push_back(c->getTag()); }
    std::vector<int32_t> seen;
  } listener;
  auto control = makeOwned<CControl>(CRect(0, 0, 1, 1), &listener, 3);
  control->setTag(9);
  EXPECT_EQ(listener.seen, (std::vector<int32_t>{3, 9}));
}

TEST(Font, SharedByReference)
{
  auto font = makeOwned<CFontDesc>("Arial", 10, kBoldFace);
  EXPECT_EQ(font->getNbReference(), 1);
  {
    // Copying the pointer adds a reference to the same font and does not copy the font; the end of
    // the block gives the reference back.
    SharedPointer<CFontDesc> other = font;
    EXPECT_EQ(font->getNbReference(), 2);
  }
  EXPECT_EQ(font->getNbReference(), 1);
  // The style is a set of bits, so the test masks out the one it asked for.
  EXPECT_EQ(font->getStyle() & kBoldFace, kBoldFace);
  EXPECT_EQ(kNormalFont->getName(), "Arial");
}

} // namespace
} // namespace VSTGUI::Test
