// VSTGUIEditor: platform type, fixed size, content scale, the idle timer on
// the host's run loop, edit gestures to the controller, and host keys and
// wheel reaching the frame. The frame here is offscreen; x11_test.cpp embeds
// a real one.
#include "fakehost.hpp"
#include "testsupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;

// This platform's window type, and another platform's.
const FIDString kNative = PlatformType::kDefaultNative == PlatformType::kHWND
                            ? kPlatformTypeHWND
                            : kPlatformTypeX11EmbedWindowID;
// The opposite choice to kNative, so the refusal test can expect kResultFalse on a Windows build
// and on any other.
const FIDString kForeign = PlatformType::kDefaultNative == PlatformType::kHWND
                             ? kPlatformTypeX11EmbedWindowID
                             : kPlatformTypeHWND;

// Keeps attached(), removed() and sizing in the base class and replaces just open() and close(),
// so the tests drive the production path with an offscreen frame in place of a window. Calls
// arrive in log in the order the base makes them.
class TestEditor : public Vst::VSTGUIEditor {
public:
  // The base constructor runs before this class's members exist; kSize is static, so its address
  // is already good at that point. The log is held by reference and has to outlive the editor.
  TestEditor(Vst::EditController *controller, Log &log) : VSTGUIEditor(controller, &kSize), log(log)
  {
  }
  static inline ViewRect kSize{0, 0, 790, 700};
  bool PLUGIN_API open(void *, const PlatformType &type) override
  {
    // The requested type is only recorded. The frame below opens as kOffscreen whatever was asked
    // for, which is why the parent pointer can be ignored.
    log.push_back(type == PlatformType::kDefaultNative ? "open native" : "open other");
    if (frame) return false;
    frame = new CFrame(CRect(0, 0, 790, 700), this);
    frame->open(nullptr, PlatformType::kOffscreen);
    // addView takes over the reference that new created, so view and control are plain borrowed
    // pointers. They may be used only between open() and close().
    view = new RecordingView(CRect(10, 10, 60, 60), "view", log);
    view->setWantsFocus(true);
    frame->addView(view);
    // Tag 42 is the id the controller sees in the gesture test. The control starts at x = 100,
    // leaving a gap after the view's right edge at 60 where the scale test looks for background.
    control = new CControl(CRect(100, 10, 150, 60), nullptr, 42);
    frame->addView(control);
    return true;
  }
  void PLUGIN_API close() override
  {
    log.push_back("close");
    if (frame) frame->close();
    // Cleared so that getFrame() reports null after a detach and the guard in open() lets the next
    // attach through.
    frame = nullptr;
  }
  Log &log;
  RecordingView *view = nullptr;
  CControl *control = nullptr;
};

// Members are built in order, so log exists before the editor that refers to it, and the
// destructor body runs while host is still alive. A test that calls attached() must call removed()
// itself before it ends.
struct EditorView : ::testing::Test {
  Log log;
  FakeController *controller = new FakeController;
  TestEditor *editor = new TestEditor(controller, log);
  FakePlugFrame host{true};
  ~EditorView() override
  {
    // The editor was given the controller's pointer, so it goes first. The host checks follow both
    // releases: the count began at 1, and whatever the editor took from the host must be back by
    // now.
    editor->release();
    controller->release();
    EXPECT_EQ(host.refCount, 1u) << "host interfaces leaked";
    EXPECT_TRUE(host.timers.empty());
  }
};

TEST_F(EditorView, OnlyThePlatformsOwnWindowIsSupported)
{
  EXPECT_EQ(editor->isPlatformTypeSupported(kNative), kResultTrue);
  for (FIDString other : {kForeign, kPlatformTypeNSView, "nonsense"}) {
    EXPECT_EQ(editor->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(editor->attached(nullptr, other), kResultFalse) << other;
  }
  // The empty log shows that a refused type is turned away before open() is called.
  EXPECT_TRUE(log.empty());
}

TEST_F(EditorView, SizeIsFixed)
{
  ViewRect r;
  ASSERT_EQ(editor->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 790);
  EXPECT_EQ(r.getHeight(), 700);
  EXPECT_EQ(editor->canResize(), kResultFalse);
  ViewRect other(0, 0, 100, 100);
  EXPECT_EQ(editor->checkSizeConstraint(&other), kResultFalse);
  EXPECT_EQ(editor->onSize(&other), kResultFalse);
  // Only the extent matters to onSize, not the position: 800 - 10 = 790 and 720 - 20 = 700, so
  // this moved rectangle is accepted while the 100 by 100 one is not.
  ViewRect moved(10, 20, 800, 720);
  EXPECT_EQ(editor->onSize(&moved), kResultTrue);
  ASSERT_EQ(editor->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 790);
  EXPECT_EQ(r.getHeight(), 700);
}

struct ScaleCase {
  float factor;
  int32 width, height; // reported, whole pixels rounded up
};

// GoogleTest finds this by argument lookup and uses it to describe the parameter when a case
// fails, instead of dumping the struct's bytes.
void PrintTo(const ScaleCase &c, std::ostream *os) { *os << "factor " << c.factor; }

class ContentScale : public EditorView, public ::testing::WithParamInterface<ScaleCase> {};

// The view reports the layout's size times the factor; the frame opened
// after it draws an image of that size.
TEST_P(ContentScale, ScalesTheReportedSizeAndTheFrame)
{
  const auto c = GetParam();
  // Goes through queryInterface as a host would, to prove the interface is exposed. The query adds
  // a reference, so it has to be released, or the editor would outlive the fixture's own release.
  IPlugViewContentScaleSupport *scaling = nullptr;
  ASSERT_EQ(
    editor->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void **>(&scaling)),
    kResultOk);
  EXPECT_EQ(scaling->setContentScaleFactor(c.factor), kResultTrue);
  scaling->release();
  ViewRect r;
  ASSERT_EQ(editor->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), c.width);
  EXPECT_EQ(r.getHeight(), c.height);
  // Once a factor is set, the size that onSize accepts is the scaled one.
  ViewRect same(0, 0, c.width, c.height);
  EXPECT_EQ(editor->onSize(&same), kResultTrue);

  ASSERT_EQ(editor->attached(nullptr, kNative), kResultOk);
  // An exact comparison works because the factors in the table are sums of powers of two, which
  // float holds without error.
  EXPECT_EQ(editor->getFrame()->getScaleFactor(), c.factor);
  Offscreen driver(editor->getFrame());
  EXPECT_EQ(driver.getBitmap()->getWidth(), c.width);
  EXPECT_EQ(driver.getBitmap()->getHeight(), c.height);
  editor->removed();
}

// Only the 1.25 row needs rounding: 790 * 1.25 = 987.5 is reported as 988, while 700 * 1.25 is
// exactly 875. The rows 0.5 and 4 are accepted here, and the next test refuses 0.49 and 4.01 just
// beyond them.
INSTANTIATE_TEST_SUITE_P(Table, ContentScale,
                         ::testing::Values(ScaleCase{1, 790, 700}, ScaleCase{1.25f, 988, 875},
                                           ScaleCase{1.5f, 1185, 1050}, ScaleCase{2, 1580, 1400},
                                           ScaleCase{0.5f, 395, 350}, ScaleCase{4, 3160, 2800}));

TEST_F(EditorView, ContentScaleOutsideTheRangeIsRefused)
{
  // A valid factor is set first so that a refusal can be seen to keep it: the width must stay 790
  // * 1.5 = 1185 rather than fall back to 790. NaN is in the list because it compares false with
  // everything, so a check written as "below the minimum or above the maximum" would let it
  // through.
  ASSERT_EQ(editor->setContentScaleFactor(1.5f), kResultTrue);
  for (float factor : {0.49f, 4.01f, 0.f, -1.f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(editor->setContentScaleFactor(factor), kResultFalse) << factor;
    ViewRect r;
    editor->getSize(&r);
    EXPECT_EQ(r.getWidth(), 1185) << factor;
  }
}

// A new factor while attached: the window takes the new size at once, the
// host is asked for it, and the next redraw is at the new scale.
TEST_F(EditorView, ContentScaleWhileAttachedResizesAndAsksTheHost)
{
  editor->setFrame(&host);
  ASSERT_EQ(editor->attached(nullptr, kNative), kResultOk);
  Offscreen driver(editor->getFrame());
  driver.renderAll();
  // Attaching has already logged a timer registration. With that gone, the exact comparison below
  // also proves that a new factor does not register the timer again.
  host.log.clear();
  ASSERT_EQ(editor->setContentScaleFactor(2), kResultTrue);
  EXPECT_EQ(host.log, (Log{"resizeView 1580x1400"}));
  EXPECT_EQ(driver.getBitmap()->getWidth(), 1580);
  EXPECT_TRUE(editor->getFrame()->hasInvalidRects());
  driver.idle();
  // The control-less view (10, 10, 60, 60) now covers device (20, 20)..(120, 120).
  EXPECT_EQ(driver.pixel(118, 118), kBlackCColor);
  // Device x 121 is 60.5 in layout units, just past the view's edge at 60 and before the control
  // at 100. The pixel at 118 maps to 59, still inside.
  EXPECT_EQ(driver.pixel(121, 60), kWhiteCColor);
  // The pointer is mapped back: device (100, 100) is the view's (50, 50).
  log.clear();
  driver.click(CPoint(100, 100));
  EXPECT_EQ(log, (Log{"view entered", "view takeFocus", "view down 50,50 2", "view up 50,50 2"}));
  // The layout size was right at factor 1, but at factor 2 the editor accepts only 1580 by 1400.
  ViewRect unscaled(0, 0, 790, 700);
  EXPECT_EQ(editor->onSize(&unscaled), kResultFalse);
  // Detach comes before the host is taken away, so the timer is unregistered while the editor
  // still knows the host it registered with.
  editor->removed();
  editor->setFrame(nullptr);
}

TEST_F(EditorView, IdleTimerRunsOnTheHostsLoopWhileAttached)
{
  editor->setFrame(&host);
  // The handle is a dummy: TestEditor::open ignores its parent argument, so the value 1 is never
  // used as a window.
  ASSERT_EQ(editor->attached(reinterpret_cast<void *>(uintptr_t(1)), kNative), kResultOk);
  EXPECT_EQ(log, (Log{"open native"}));
  EXPECT_EQ(host.log, (Log{"registerTimer 16"}));
  ASSERT_NE(editor->getFrame(), nullptr);
  EXPECT_EQ(editor->getX11RunLoop() != nullptr, true);

  // Each tick draws what is invalid.
  EXPECT_TRUE(editor->getFrame()->hasInvalidRects());
  host.fireTimers();
  EXPECT_FALSE(editor->getFrame()->hasInvalidRects());
  const int draws = editor->view->draws;
  editor->view->invalid();
  host.fireTimers();
  EXPECT_EQ(editor->view->draws, draws + 1);

  // The rate changes while the timer runs, so the old registration must go before the new one is
  // made. The value also outlives the detach: the second attach below registers 40 at once, not
  // 16.
  editor->setIdleRate(40);
  EXPECT_EQ(host.log, (Log{"registerTimer 16", "unregisterTimer", "registerTimer 40"}));

  // A second attach while open is refused.
  EXPECT_EQ(editor->attached(nullptr, kNative), kResultFalse);

  EXPECT_EQ(editor->removed(), kResultOk);
  EXPECT_EQ(log.back(), "close");
  EXPECT_EQ(editor->getFrame(), nullptr);
  // Detaching has to undo the registration and let go of the run loop, or the host would keep
  // calling an editor that has no frame.
  EXPECT_TRUE(host.timers.empty());
  EXPECT_EQ(editor->getX11RunLoop(), nullptr);

  // And again after a detach.
  host.log.clear();
  ASSERT_EQ(editor->attached(nullptr, kNative), kResultOk);
  EXPECT_EQ(host.log, (Log{"registerTimer 40"}));
  editor->removed();
  editor->setFrame(nullptr);
}

TEST_F(EditorView, WithoutARunLoopTheFrameOpensWithoutIdle)
{
  // Two ways to have no run loop: a host that answers the query with kNoInterface, and no host at
  // all. Both must still open the frame.
  FakePlugFrame bare(false);
  for (IPlugFrame *plugFrame :
       {static_cast<IPlugFrame *>(&bare), static_cast<IPlugFrame *>(nullptr)}) {
    editor->setFrame(plugFrame);
    ASSERT_EQ(editor->attached(nullptr, kNative), kResultOk);
    EXPECT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getX11RunLoop(), nullptr);
    EXPECT_TRUE(bare.timers.empty());
    editor->removed();
  }
  // The loop's second pass replaced this host with null, so its count must be back at 1. It lives
  // on this stack frame, and a reference kept longer would dangle.
  EXPECT_EQ(bare.refCount, 1u);
  editor->setFrame(nullptr);
}

TEST_F(EditorView, EditGesturesReachTheController)
{
  editor->attached(nullptr, kNative);
  // Edits nest: of two begins and two ends, only the outermost pair is passed on, so the
  // controller logs one of each, with the control's tag as id.
  editor->control->beginEdit();
  editor->control->beginEdit();
  editor->control->endEdit();
  editor->control->endEdit();
  EXPECT_EQ(controller->log, (Log{"beginEdit 42", "endEdit 42"}));
  editor->removed();
}

TEST_F(EditorView, HostKeysAndWheelReachTheFrame)
{
  EXPECT_EQ(editor->onKeyDown('t', 0, 0), kResultFalse); // not attached
  editor->attached(nullptr, kNative);
  EXPECT_EQ(editor->onKeyDown('t', 0, 0), kResultFalse); // nothing focused
  // Attaching alone focuses nothing. The click at (20, 20) lands in the view, which open() marked
  // as wanting focus, and from then on keys reach it.
  Offscreen driver(editor->getFrame());
  driver.click(CPoint(20, 20));
  log.clear();
  EXPECT_EQ(editor->onKeyDown('T', 0, 1 /* shift */), kResultTrue);
  EXPECT_EQ(log, (Log{"view key t"}));
  // The wheel acts where the pointer was last.
  driver.mouseMoved(CPoint(30, 40));
  log.clear();
  EXPECT_EQ(editor->onWheel(1.f), kResultTrue);
  EXPECT_EQ(log, (Log{"view wheel 30,40 y 1.00 0"}));
  // (300, 300) is outside both children, so no view takes the wheel and the host is told it was
  // not handled.
  driver.mouseMoved(CPoint(300, 300));
  EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
  // A key the focused view does not use goes back to the host.
  editor->view->keyResult = -1;
  log.clear();
  EXPECT_EQ(editor->onKeyDown('<', 0, 1), kResultFalse);
  EXPECT_EQ(log, (Log{"view key ,"}));
  editor->removed();
}

// The first three fields are what the host sends, the last three what translateKey must return.
// Host modifier bits differ from VSTGUI's: the table pairs 1 with Shift, 2 with Alternate and 4
// with Control.
struct KeyCase {
  char16 key;
  int16 virt;
  int16 modifiers;
  int32_t character;
  uint8_t expectedVirt;
  uint8_t expectedModifiers;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
  *os << "key " << int(c.key) << " virt " << c.virt << " mods " << c.modifiers;
}

class HostKeys : public ::testing::TestWithParam<KeyCase> {};

// translateKey is static and needs no editor, so these cases run without the EditorView fixture.
TEST_P(HostKeys, TranslateToKeyCodes)
{
  const auto c = GetParam();
  const auto code = Vst::VSTGUIEditor::translateKey(c.key, c.virt, c.modifiers);
  EXPECT_EQ(code.character, c.character);
  EXPECT_EQ(code.virt, c.expectedVirt);
  EXPECT_EQ(code.modifier, c.expectedModifiers);
}

// For the row with an offset virtual key, 't' - '0' is 116 - 48 = 68, so the host sends 196 and
// the result is 196 - 128 + 48 = 116, again 't'. The value 127, one below that range, yields an
// empty code. A numpad digit loses its character and keeps the virtual key, whereas space keeps
// both.
INSTANTIATE_TEST_SUITE_P(
  Table, HostKeys,
  ::testing::Values(
    KeyCase{'T', 0, 1, 't', 0, MODIFIER_SHIFT}, KeyCase{'z', 0, 0, 'z', 0, 0},
    KeyCase{',', 0, 0, ',', 0, 0}, KeyCase{0, VKEY_RETURN, 0, 0, VKEY_RETURN, 0},
    KeyCase{0, VKEY_ESCAPE, 2, 0, VKEY_ESCAPE, MODIFIER_ALTERNATE},
    KeyCase{'d', 0, 4, 'd', 0, MODIFIER_CONTROL},
    // Shifted symbols arrive unshifted with Shift, as from X11.
    KeyCase{'<', 0, 0, ',', 0, MODIFIER_SHIFT}, KeyCase{'>', 0, 1, '.', 0, MODIFIER_SHIFT},
    KeyCase{'!', 0, 1, '1', 0, MODIFIER_SHIFT}, KeyCase{'?', 0, 0, '/', 0, MODIFIER_SHIFT},
    KeyCase{'A', 0, 0, 'a', 0, 0}, // caps lock: no Shift
    KeyCase{' ', VKEY_SPACE, 0, ' ', VKEY_SPACE, 0}, KeyCase{'\r', 0, 0, 0, VKEY_RETURN, 0},
    KeyCase{'1', VKEY_NUMPAD1, 0, 0, VKEY_NUMPAD1, 0},
    // A character sent as a virtual key from the first ASCII code.
    KeyCase{0, 128 + ('t' - '0'), 0, 't', 0, 0}, KeyCase{0, 127, 0, 0, 0, 0}));

} // namespace
} // namespace VSTGUI::Test
