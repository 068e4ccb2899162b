// VSTGUIEditor: platform type, fixed size, the idle timer on the host's run
// loop, edit gestures to the controller, and host keys and wheel reaching
// the frame. The frame here is offscreen; x11_test.cpp embeds a real one.
#include "fakehost.hpp"
#include "testsupport.hpp"

#include <gtest/gtest.h>

namespace VSTGUI::Test {
namespace {

using Log = std::vector<std::string>;

class TestEditor : public Vst::VSTGUIEditor {
public:
  TestEditor(Vst::EditController* controller, Log& log) : VSTGUIEditor(controller, &kSize), log(log)
  {
  }
  static inline ViewRect kSize{0, 0, 790, 700};
  bool PLUGIN_API open(void*, const PlatformType& type) override
  {
    log.push_back(type == PlatformType::kX11EmbedWindowID ? "open x11" : "open other");
    if (frame) return false;
    frame = new CFrame(CRect(0, 0, 790, 700), this);
    frame->open(nullptr, PlatformType::kOffscreen);
    view = new RecordingView(CRect(10, 10, 60, 60), "view", log);
    view->setWantsFocus(true);
    frame->addView(view);
    control = new CControl(CRect(100, 10, 150, 60), nullptr, 42);
    frame->addView(control);
    return true;
  }
  void PLUGIN_API close() override
  {
    log.push_back("close");
    if (frame) frame->close();
    frame = nullptr;
  }
  Log& log;
  RecordingView* view = nullptr;
  CControl* control = nullptr;
};

struct EditorView : ::testing::Test {
  Log log;
  FakeController* controller = new FakeController;
  TestEditor* editor = new TestEditor(controller, log);
  FakePlugFrame host{true};
  ~EditorView() override
  {
    editor->release();
    controller->release();
    EXPECT_EQ(host.refCount, 1u) << "host interfaces leaked";
    EXPECT_TRUE(host.timers.empty());
  }
};

TEST_F(EditorView, OnlyX11EmbeddingIsSupported)
{
  EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  for (FIDString other : {kPlatformTypeHWND, kPlatformTypeNSView, "nonsense"}) {
    EXPECT_EQ(editor->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(editor->attached(nullptr, other), kResultFalse) << other;
  }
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
  ViewRect moved(10, 20, 800, 720);
  EXPECT_EQ(editor->onSize(&moved), kResultTrue);
  ASSERT_EQ(editor->getSize(&r), kResultTrue);
  EXPECT_EQ(r.getWidth(), 790);
  EXPECT_EQ(r.getHeight(), 700);
}

TEST_F(EditorView, IdleTimerRunsOnTheHostsLoopWhileAttached)
{
  editor->setFrame(&host);
  ASSERT_EQ(editor->attached(reinterpret_cast<void*>(uintptr_t(1)), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(log, (Log{"open x11"}));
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

  editor->setIdleRate(40);
  EXPECT_EQ(host.log, (Log{"registerTimer 16", "unregisterTimer", "registerTimer 40"}));

  // A second attach while open is refused.
  EXPECT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);

  EXPECT_EQ(editor->removed(), kResultOk);
  EXPECT_EQ(log.back(), "close");
  EXPECT_EQ(editor->getFrame(), nullptr);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_EQ(editor->getX11RunLoop(), nullptr);

  // And again after a detach.
  host.log.clear();
  ASSERT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(host.log, (Log{"registerTimer 40"}));
  editor->removed();
  editor->setFrame(nullptr);
}

TEST_F(EditorView, WithoutARunLoopTheFrameOpensWithoutIdle)
{
  FakePlugFrame bare(false);
  for (IPlugFrame* plugFrame : {static_cast<IPlugFrame*>(&bare), static_cast<IPlugFrame*>(nullptr)}) {
    editor->setFrame(plugFrame);
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getX11RunLoop(), nullptr);
    EXPECT_TRUE(bare.timers.empty());
    editor->removed();
  }
  EXPECT_EQ(bare.refCount, 1u);
  editor->setFrame(nullptr);
}

TEST_F(EditorView, EditGesturesReachTheController)
{
  editor->attached(nullptr, kPlatformTypeX11EmbedWindowID);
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
  editor->attached(nullptr, kPlatformTypeX11EmbedWindowID);
  EXPECT_EQ(editor->onKeyDown('t', 0, 0), kResultFalse); // nothing focused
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
  driver.mouseMoved(CPoint(300, 300));
  EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
  // A key the focused view does not use goes back to the host.
  editor->view->keyResult = -1;
  log.clear();
  EXPECT_EQ(editor->onKeyDown('<', 0, 1), kResultFalse);
  EXPECT_EQ(log, (Log{"view key ,"}));
  editor->removed();
}

struct KeyCase {
  char16 key;
  int16 virt;
  int16 modifiers;
  int32_t character;
  uint8_t expectedVirt;
  uint8_t expectedModifiers;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
  *os << "key " << int(c.key) << " virt " << c.virt << " mods " << c.modifiers;
}

class HostKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HostKeys, TranslateToKeyCodes)
{
  const auto c = GetParam();
  const auto code = Vst::VSTGUIEditor::translateKey(c.key, c.virt, c.modifiers);
  EXPECT_EQ(code.character, c.character);
  EXPECT_EQ(code.virt, c.expectedVirt);
  EXPECT_EQ(code.modifier, c.expectedModifiers);
}

INSTANTIATE_TEST_SUITE_P(
  Table, HostKeys,
  ::testing::Values(KeyCase{'T', 0, 1, 't', 0, MODIFIER_SHIFT}, KeyCase{'z', 0, 0, 'z', 0, 0},
                    KeyCase{',', 0, 0, ',', 0, 0}, KeyCase{0, VKEY_RETURN, 0, 0, VKEY_RETURN, 0},
                    KeyCase{0, VKEY_ESCAPE, 2, 0, VKEY_ESCAPE, MODIFIER_ALTERNATE},
                    KeyCase{'d', 0, 4, 'd', 0, MODIFIER_CONTROL},
                    // Shifted symbols arrive unshifted with Shift, as from X11.
                    KeyCase{'<', 0, 0, ',', 0, MODIFIER_SHIFT},
                    KeyCase{'>', 0, 1, '.', 0, MODIFIER_SHIFT},
                    KeyCase{'!', 0, 1, '1', 0, MODIFIER_SHIFT},
                    KeyCase{'?', 0, 0, '/', 0, MODIFIER_SHIFT},
                    KeyCase{'A', 0, 0, 'a', 0, 0}, // caps lock: no Shift
                    KeyCase{' ', VKEY_SPACE, 0, ' ', VKEY_SPACE, 0},
                    KeyCase{'\r', 0, 0, 0, VKEY_RETURN, 0},
                    KeyCase{'1', VKEY_NUMPAD1, 0, 0, VKEY_NUMPAD1, 0},
                    // A character sent as a virtual key from the first ASCII code.
                    KeyCase{0, 128 + ('t' - '0'), 0, 't', 0, 0},
                    KeyCase{0, 127, 0, 0, 0, 0}));

} // namespace
} // namespace VSTGUI::Test
