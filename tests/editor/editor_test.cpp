// The editor base on the offscreen frame: edits reaching the host, host
// changes reaching the controls, registration, open/close/reopen, several
// editors on one controller, the right-click menu, focus, keys and capture.
#include "testhost.hpp"

#include "plugfactory.hpp"
#include "vstgui/offscreen.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace kelmora_test {
namespace {

// Drives plug-in editors through an offscreen frame with made-up mouse, key and wheel input, then
// compares two records: the calls that reached the fake host's handler, and the values and events
// held by the test controls. Input on a control travels editor, controller, handler; a value set
// on the controller travels the other way and must leave the handler's list untouched. The style
// folder has to exist before an editor is created, because the editor takes its colours at
// creation and not at open. Tests share the host, its call list and the live counters of controls
// and menus, so counts are compared with a value taken earlier in the same test.
class EditorTest : public ::testing::Test {
protected:
  // The host already exists here, since member initialisers run before SetUp, but no editor does,
  // so an editor made in a test body finds this style.
  void SetUp() override { style = std::make_unique<StyleFolder>(R"({"background": "#203040"})"); }

  // Uses EXPECT and not ASSERT because a fatal assertion returns without a value, which does not
  // compile in a function that returns a pointer. Callers get a bare pointer and do not release
  // it; a test that needs the editor gone early calls host->releaseEditor.
  TestEditor *openEditor()
  {
    TestEditor *editor = host->createEditor();
    EXPECT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
    return editor;
  }

  // Wraps the frame the editor has at this moment, so the editor must be open, and after a close
  // and reopen a new Offscreen is needed.
  static Offscreen screen(TestEditor *editor) { return Offscreen(editor->getFrame()); }

  // Refers into the current host. RightClickMenu replaces the host for each row, so the reference
  // must be fetched again and not kept across that.
  std::vector<Call> &calls() { return host->handler.calls; }

  std::unique_ptr<StyleFolder> style;
  // Declared after the style folder and therefore destroyed before it.
  std::unique_ptr<Host> host = std::make_unique<Host>();
};

TEST_F(EditorTest, ViewSizeAndFrame)
{
  // Creating and opening are separate steps: the size is answered before open, while the frame
  // exists only after it.
  TestEditor *editor = host->createEditor();
  ViewRect size;
  ASSERT_EQ(kResultTrue, editor->getSize(&size));
  EXPECT_EQ(0, size.left);
  EXPECT_EQ(0, size.top);
  EXPECT_EQ(790, size.right);
  EXPECT_EQ(700, size.bottom);
  EXPECT_EQ(kResultFalse, editor->canResize());
  ViewRect other{0, 0, 400, 300};
  EXPECT_EQ(kResultFalse, editor->checkSizeConstraint(&other));

  EXPECT_EQ(nullptr, editor->getFrame());
  ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  CFrame *frame = editor->getFrame();
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(CRect(0, 0, 790, 700), frame->getViewSize());
  EXPECT_EQ(editor, frame->getEditor());
  EXPECT_EQ(16, editor->getIdleRate());
  EXPECT_EQ(1, editor->builds);

  // The frame is painted in the style file's background.
  auto offscreen = screen(editor);
  offscreen.renderAll();
  EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), offscreen.pixel(600, 600));
  // The last pixel of a 790 by 700 picture, which shows that the background reaches the far
  // corner.
  EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), offscreen.pixel(789, 699));

  // Opening an editor that is already open fails and must leave the running frame and its controls
  // alone, hence the same pointer and still one build.
  EXPECT_FALSE(editor->open(nullptr, PlatformType::kOffscreen));
  EXPECT_EQ(frame, editor->getFrame());
  EXPECT_EQ(1, editor->builds);
}

TEST_F(EditorTest, TheStyleFileIsReadOncePerEditor)
{
  TestEditor *first = host->createEditor();
  // Rewritten after the first editor was created but before it is opened. Neither its first open
  // nor its reopening may pick up the new colour.
  style->write(R"({"background": "#405060"})");
  first->open(nullptr, PlatformType::kOffscreen);
  first->close();
  first->open(nullptr, PlatformType::kOffscreen);
  EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), first->getFrame()->getBackgroundColor());

  TestEditor *second = openEditor();
  EXPECT_EQ(CColor(0x40, 0x50, 0x60, 255), second->getFrame()->getBackgroundColor());
  EXPECT_EQ(CColor(0x40, 0x50, 0x60, 255), second->getPalette().background);
}

TEST_F(EditorTest, DragReachesTheHostAsOneGesture)
{
  TestEditor *editor = openEditor();
  // The knob spans x from 10 to 110, so a position gives (x - 10) / 100. Four steps from 20 to 100
  // stop at 40, 60, 80 and 100; with the press at 20 that makes 0.1, 0.3, 0.5, 0.7 and 0.9.
  // Releasing the button adds no further value.
  screen(editor).drag({20, 30}, {100, 30}, 4);

  // The float literals matter: the control holds floats, and 0.1f widened to double is not equal
  // to 0.1.
  const std::vector<Call> expected{
    {"begin", ParameterID::gain, 0},      {"perform", ParameterID::gain, 0.1f},
    {"perform", ParameterID::gain, 0.3f}, {"perform", ParameterID::gain, 0.5f},
    {"perform", ParameterID::gain, 0.7f}, {"perform", ParameterID::gain, 0.9f},
    {"end", ParameterID::gain, 0},
  };
  EXPECT_EQ(expected, calls());
  EXPECT_FLOAT_EQ(0.9f, float(host->controller->getParamNormalized(ParameterID::gain)));
  EXPECT_FLOAT_EQ(0.9f, editor->knob->getValueNormalized());
}

TEST_F(EditorTest, NestedBeginEditReachesTheHostOnce)
{
  TestEditor *editor = openEditor();
  // Two begins and two ends stand for overlapping edits of one control. The outer pair alone may
  // reach the host, with the value change between them.
  editor->knob->beginEdit();
  editor->knob->beginEdit();
  editor->knob->setValueNormalized(0.5f);
  editor->knob->valueChanged();
  editor->knob->endEdit();
  editor->knob->endEdit();

  const std::vector<Call> expected{
    {"begin", ParameterID::gain, 0},
    {"perform", ParameterID::gain, 0.5},
    {"end", ParameterID::gain, 0},
  };
  EXPECT_EQ(expected, calls());
}

TEST_F(EditorTest, HostChangesMoveControlsWithoutEcho)
{
  TestEditor *editor = openEditor();
  auto offscreen = screen(editor);
  const ParamID bar5 = ParameterID::frequency0 + 5;

  // The fields knob, other and bar5 hold the state expected after the row has run, including
  // controls the row does not touch.
  struct Case {
    const char *name;
    ParamID id;
    double value;
    float knob, other;
    double bar5;
    CRect invalid;
  };
  // A default rectangle marks rows in which nothing may be redrawn.
  const CRect none;
  const CRect bars(200, 10, 440, 110);
  // The rows build on each other and cannot be reordered: the knob stays at 0.25 after the first,
  // "boost" stays at 1 after 1.2 was clamped, and bar 5 goes 0.3, 1.0, 0.0 and then remains at 0.
  const Case cases[] = {
    {"plain control", ParameterID::gain, 0.25, 0.25f, 0.f, 0.0, CRect(10, 10, 110, 60)},
    {"above 1 is clamped", ParameterID::boost, 1.2, 0.25f, 1.f, 0.0, CRect(10, 100, 110, 150)},
    {"array element", bar5, 0.3, 0.25f, 1.f, 0.3, bars},
    {"array element above 1", bar5, 1.7, 0.25f, 1.f, 1.0, bars},
    {"array element below 0", bar5, -0.2, 0.25f, 1.f, 0.0, bars},
    {"bypass has no control", ParameterID::bypass, 1.0, 0.25f, 1.f, 0.0, none},
    {"pitchBend has no control", ParameterID::pitchBend, 0.9, 0.25f, 1.f, 0.0, none},
    {"combTime has no control here", ParameterID::combTime0, 0.9, 0.25f, 1.f, 0.0, none},
  };

  // Sets starting values directly on the controls, without passing the controller, so that the
  // first row's expectations hold whatever the defaults are. The knob needs none, as the first row
  // sets it.
  editor->other->setValueNormalized(0.f);
  editor->bars->value[5] = 0.0;
  for (const auto &c : cases) {
    // Redraw requests left by the setup or by the previous row have to be gone before the change,
    // because exactly one rectangle, or none, is expected after it.
    offscreen.idle();
    const std::vector<double> barsBefore = editor->bars->value;
    ASSERT_EQ(kResultOk, host->controller->setParamNormalized(c.id, c.value)) << c.name;

    EXPECT_FLOAT_EQ(c.knob, editor->knob->getValueNormalized()) << c.name;
    EXPECT_FLOAT_EQ(c.other, editor->other->getValueNormalized()) << c.name;
    EXPECT_DOUBLE_EQ(c.bar5, editor->bars->value[5]) << c.name;
    for (size_t i = 0; i < barsBefore.size(); ++i)
      if (i != 5) {
        EXPECT_EQ(barsBefore[i], editor->bars->value[i]) << c.name << " bar " << i;
      }

    const auto &invalid = editor->getFrame()->getInvalidRects();
    // Changing one bar invalidates the rectangle of the whole array control, not just that bar's
    // strip.
    if (c.invalid == none) {
      EXPECT_TRUE(invalid.empty()) << c.name;
    } else {
      ASSERT_EQ(1u, invalid.size()) << c.name;
      EXPECT_EQ(c.invalid, invalid.front()) << c.name;
    }
  }
  EXPECT_TRUE(calls().empty()) << "host changes are not sent back";
}

TEST_F(EditorTest, ArrayControlSendsEachElementItself)
{
  TestEditor *editor = openEditor();
  ArrayControl *bars = editor->bars;
  // With no tag and no listener the array control stays out of the path for single-valued
  // controls; it sends its elements under their own ids.
  EXPECT_EQ(-1, bars->getTag());
  EXPECT_EQ(nullptr, bars->getListener());

  bars->value[3] = 0.5;
  bars->updateValueAt(3);
  bars->updateValueAt(24); // beyond the last element
  const std::vector<Call> expected{
    {"begin", ParameterID::frequency0 + 3, 0},
    {"perform", ParameterID::frequency0 + 3, 0.5},
    {"end", ParameterID::frequency0 + 3, 0},
  };
  EXPECT_EQ(expected, calls());
  EXPECT_DOUBLE_EQ(0.5, host->controller->getParamNormalized(ParameterID::frequency0 + 3));

  calls().clear();
  bars->updateValue();
  // Three calls for each of 24 elements, 72 in all, grouped by element: element 3 has its begin,
  // perform and end at indices 9, 10 and 11.
  ASSERT_EQ(3u * 24u, calls().size());
  for (size_t i = 0; i < 24; ++i) {
    const int64_t id = ParameterID::frequency0 + i;
    EXPECT_EQ((Call{"begin", id, 0}), calls()[3 * i]);
    EXPECT_EQ((Call{"perform", id, bars->value[i]}), calls()[3 * i + 1]);
    EXPECT_EQ((Call{"end", id, 0}), calls()[3 * i + 2]);
  }

  // Ids and values of different length, and a control without a frame, send nothing.
  calls().clear();
  // 25 values against 24 ids: the whole update is dropped, not just the surplus element. The extra
  // value is removed again so that the calls after close fail for want of a frame and not for the
  // length.
  bars->value.push_back(0.0);
  bars->updateValue();
  bars->value.pop_back();
  // The bars pointer stays usable after this because the editor's registration still holds a
  // reference when the frame is gone.
  editor->close();
  bars->updateValueAt(3);
  bars->updateValue();
  EXPECT_TRUE(calls().empty());
}

TEST_F(EditorTest, RegistrationReplacesEarlierControls)
{
  TestEditor *editor = openEditor();
  const int liveBefore = TestControl::live;

  // Adding it to the frame hands over the initial reference, and registering adds a second, which
  // gives the count of 2 checked below.
  auto *replacement = new TestControl(CRect(10, 300, 110, 350), editor, ParameterID::gain);
  editor->getFrame()->addView(replacement);
  TestControl *old = editor->knob;
  old->remember();                     // keep it observable
  EXPECT_EQ(3, old->getNbReference()); // the frame's, the map's and ours
  editor->registerControl(ParameterID::gain, replacement);
  EXPECT_EQ(2, old->getNbReference()) << "the map let go of the old control";
  EXPECT_EQ(2, replacement->getNbReference()); // the frame's and the map's
  old->forget();

  host->controller->setParamNormalized(ParameterID::gain, 0.75);
  EXPECT_FLOAT_EQ(0.75f, replacement->getValueNormalized());
  // One more than before, not the same number: the old knob lost its registration but still
  // belongs to the frame.
  EXPECT_EQ(liveBefore + 1, TestControl::live);

  // A second array control over the same ids takes over every element id.
  std::vector<ParamID> ids;
  // Relies on the ids being consecutive, with combTime0 directly after the last frequency; the map
  // size of 24 below confirms the number.
  for (ParamID id = ParameterID::frequency0; id < ParameterID::combTime0; ++id) ids.push_back(id);
  auto *bars = new ArrayControl(editor, CRect(200, 200, 440, 300), ids,
                                std::vector<double>(24, 0.0), std::vector<double>(24, 0.0));
  editor->getFrame()->addView(bars);
  editor->registerArrayControl(bars);
  // Array controls are stored under their first id, so the new one replaces the old entry, while
  // the second map leads from each element id to its control.
  EXPECT_EQ(1u, editor->arrayControls.size());
  EXPECT_EQ(bars, editor->arrayControls.at(ParameterID::frequency0).get());
  EXPECT_EQ(24u, editor->arrayControlMap.size());
  for (ParamID id : ids) EXPECT_EQ(bars, editor->arrayControlMap.at(id));

  host->controller->setParamNormalized(ParameterID::frequency0 + 23, 0.5);
  EXPECT_DOUBLE_EQ(0.5, bars->value[23]);

  // A shorter one under the same first id: the ids it does not cover are no
  // longer shown (the old control is freed once the frame lets go of it).
  ids.resize(8);
  auto *shorter = new ArrayControl(editor, CRect(200, 400, 440, 500), ids,
                                   std::vector<double>(8, 0.0), std::vector<double>(8, 0.0));
  editor->getFrame()->addView(shorter);
  editor->registerArrayControl(shorter);
  // Drops the last reference to the longer control. An entry left for ids 8 to 23 would now point
  // to freed memory, which is why setting element 20 afterwards has to find nothing, while element
  // 7, the last one covered, still arrives.
  editor->getFrame()->removeView(bars);
  EXPECT_EQ(8u, editor->arrayControlMap.size());
  host->controller->setParamNormalized(ParameterID::frequency0 + 20, 0.5);
  host->controller->setParamNormalized(ParameterID::frequency0 + 7, 0.25);
  EXPECT_DOUBLE_EQ(0.25, shorter->value[7]);
}

TEST_F(EditorTest, ReopeningBuildsFreshControlsAndFreesTheOld)
{
  TestEditor *editor = openEditor();
  // Taken with one editor open, so it is the number of controls in a single layout and the measure
  // for the counts after close and reopen.
  const int oneLayout = TestControl::live;
  TestControl *oldKnob = editor->knob;

  editor->close();
  EXPECT_EQ(nullptr, editor->getFrame());
  // The registered controls ("gain", "boost") stay, detached; the others
  // left with the frame.
  EXPECT_EQ(oneLayout - 2, TestControl::live);
  EXPECT_FALSE(oldKnob->isAttached());
  host->controller->setParamNormalized(ParameterID::gain, 0.6);
  EXPECT_FLOAT_EQ(0.6f, oldKnob->getValueNormalized()) << "closed controls still follow the host";
  editor->close(); // closing twice is harmless

  ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  EXPECT_EQ(2, editor->builds);
  // The old knob is kept alive by its registration until the new one replaces it, so the two
  // cannot share an address. After the reopen oldKnob is dangling and may be compared but not
  // dereferenced.
  EXPECT_NE(oldKnob, editor->knob);
  EXPECT_EQ(oneLayout, TestControl::live) << "the replaced controls are freed";

  host->controller->setParamNormalized(ParameterID::gain, 0.2);
  EXPECT_FLOAT_EQ(0.2f, editor->knob->getValueNormalized());
  screen(editor).click({60, 30});
  // Begin, perform and end of the click; the value set through the controller just before adds no
  // call.
  EXPECT_EQ(3u, calls().size());
  EXPECT_EQ(ParameterID::gain, calls().front().a);
}

TEST_F(EditorTest, ClosingDuringADragEndsTheGesture)
{
  TestEditor *editor = openEditor();
  // The press alone sends begin and a perform, at (60 - 10) / 100 = 0.5. No release follows, so
  // the third call, the end, has to come from close; otherwise the host would be left with an open
  // gesture.
  screen(editor).mouseDown({60, 30});
  editor->close();
  ASSERT_EQ(3u, calls().size());
  EXPECT_EQ((Call{"begin", ParameterID::gain, 0}), calls().front());
  EXPECT_EQ((Call{"end", ParameterID::gain, 0}), calls().back());
}

// Without a reachable X server the window cannot be made: open says so and
// leaves no frame behind, and a later open can still succeed.
TEST_F(EditorTest, OpenFailsWithoutWindowSystem)
{
  const char *display = std::getenv("DISPLAY");
  // Copied because setenv may invalidate the string that getenv returned.
  const std::string saved = display ? display : "";
  setenv("DISPLAY", ":65000", 1);
  TestEditor *editor = host->createEditor();
  // EXPECT, so that a failure here does not return early and leave the changed DISPLAY to later
  // tests.
  EXPECT_FALSE(
    editor->open(reinterpret_cast<void *>(uintptr_t(1)), PlatformType::kX11EmbedWindowID));
  EXPECT_EQ(nullptr, editor->getFrame());
  EXPECT_EQ(0, editor->builds);
  // A variable that was not set has to be removed again, since an empty DISPLAY is a different
  // state from none.
  if (display)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");

  EXPECT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  EXPECT_EQ(1, editor->builds);
}

TEST_F(EditorTest, DestroyingAnOpenEditorFreesEverything)
{
  // Counted before the editor exists, so equality after the release means that registered controls
  // and those held by the frame are both gone.
  const int before = TestControl::live;
  TestEditor *editor = openEditor();
  EXPECT_GT(TestControl::live, before);
  host->releaseEditor(editor); // no removed() first
  EXPECT_EQ(before, TestControl::live);
  EXPECT_TRUE(host->controller->openEditors().empty());
}

TEST_F(EditorTest, TwoEditorsFollowEachOther)
{
  TestEditor *a = openEditor();
  TestEditor *b = openEditor();
  ASSERT_NE(a, b);
  EXPECT_EQ((std::vector<TestEditor *>{a, b}), host->controller->openEditors());

  // Press at 0.1, one step to 0.5, release: four calls at indices 0 to 3. The click on "boost" at
  // x = 35 gives (35 - 10) / 100 = 0.25 and adds three more, with its perform at index 5.
  screen(a).drag({20, 30}, {60, 30}, 1);
  EXPECT_FLOAT_EQ(0.5f, b->knob->getValueNormalized());
  screen(b).click({35, 110}); // "boost" at 0.25
  EXPECT_FLOAT_EQ(0.25f, a->other->getValueNormalized());
  host->controller->setParamNormalized(ParameterID::frequency0, 0.125);
  EXPECT_DOUBLE_EQ(0.125, a->bars->value[0]);
  EXPECT_DOUBLE_EQ(0.125, b->bars->value[0]);

  // Each edit reached the host once, from the editor where it was made.
  ASSERT_EQ(7u, calls().size());
  EXPECT_EQ((Call{"end", ParameterID::gain, 0}), calls()[3]);
  EXPECT_EQ((Call{"perform", ParameterID::boost, 0.25}), calls()[5]);

  // The controller must forget the released editor at once, as the next parameter change would
  // otherwise be passed to a destroyed object.
  host->releaseEditor(a);
  EXPECT_EQ((std::vector<TestEditor *>{b}), host->controller->openEditors());
  host->controller->setParamNormalized(ParameterID::gain, 0.875);
  EXPECT_FLOAT_EQ(0.875f, b->knob->getValueNormalized());
}

TEST_F(EditorTest, RightClickMenu)
{
  // What the host offers: context menus, no context menu interface, the interface but no menu
  // returned, or no component handler at all.
  enum class Handler { full, withoutMenus, noMenu, none };
  struct Case {
    const char *name;
    CPoint where;
    int32_t buttons;
    Handler handler;
    std::vector<Call> calls;
    const char *clicked; // the control that sees the press, if any
  };
  // The fractions are deliberate: the popup is expected at 30, 35, so the position is cut off and
  // not rounded to 31, 36.
  const CPoint knob(30.7, 35.9); // under the hidden control
  const std::vector<Call> gainMenu{{"menu", ParameterID::gain, 0}, {"popup", 30, 35}};
  const std::vector<Call> noCalls;
  // Modifier keys do not prevent the menu, but a second mouse button does. If the menu opens, the
  // control must not see the press; if none can be had, the press goes on to the control as usual.
  const Case cases[] = {
    {"right", knob, kRButton, Handler::full, gainMenu, nullptr},
    {"Shift+right", knob, kRButton | kShift, Handler::full, gainMenu, nullptr},
    {"right with every modifier", knob, kRButton | kShift | kControl | kAlt, Handler::full,
     gainMenu, nullptr},
    {"right+left", knob, kRButton | kLButton, Handler::full, noCalls, "knob"},
    {"right+middle", knob, kRButton | kMButton, Handler::full, noCalls, "knob"},
    {"right+button 4", knob, kRButton | kButton4, Handler::full, noCalls, "knob"},
    {"right+button 5", knob, kRButton | kButton5, Handler::full, noCalls, "knob"},
    {"middle", knob, kMButton, Handler::full, noCalls, "knob"},
    {"tag 0", {60, 225}, kRButton, Handler::full, noCalls, "title"},
    {"array control, tag -1", {300, 50}, kRButton, Handler::full, noCalls, nullptr},
    {"no view", {600, 600}, kRButton, Handler::full, noCalls, nullptr},
    {"host without IComponentHandler3", knob, kRButton, Handler::withoutMenus, noCalls, "knob"},
    {"host gives no menu",
     knob,
     kRButton,
     Handler::noMenu,
     {{"menu", ParameterID::gain, 0}},
     "knob"},
    {"no component handler", knob, kRButton, Handler::none, noCalls, "knob"},
  };

  for (const auto &c : cases) {
    // A new host for each row clears the recorded calls and the handler's settings; the previous
    // host goes with its editor.
    host = std::make_unique<Host>();
    TestEditor *editor = openEditor();
    host->handler.offerContextMenus = c.handler != Handler::withoutMenus;
    host->handler.returnMenu = c.handler != Handler::noMenu;
    if (c.handler == Handler::none) host->controller->setComponentHandler(nullptr);

    // Taken after the handler has been set up or removed and before the click, so that a
    // difference later can only come from the interface being fetched for the menu.
    const int32 references = host->handler.references;
    auto offscreen = screen(editor);
    offscreen.mouseDown(c.where, c.buttons);
    offscreen.mouseUp(c.where, c.buttons);

    EXPECT_EQ(c.calls, calls()) << c.name;
    if (!c.calls.empty()) {
      // Both sides must be the same interface type, since the editor's own address need not equal
      // that of its IPlugView base.
      EXPECT_EQ(static_cast<IPlugView *>(editor), host->handler.lastMenuView) << c.name;
    }
    EXPECT_EQ(0, FakeContextMenu::live) << c.name << ": the menu is released";
    EXPECT_EQ(references, host->handler.references)
      << c.name << ": the handler interface is released";

    const std::string clicked = c.clicked ? c.clicked : "";
    EXPECT_EQ(clicked == "knob", !editor->knob->events.empty()) << c.name;
    EXPECT_EQ(clicked == "title", !editor->title->events.empty()) << c.name;
    EXPECT_TRUE(editor->hidden->events.empty()) << c.name;
  }
}

TEST_F(EditorTest, FocusAndKeys)
{
  TestEditor *editor = openEditor();
  auto offscreen = screen(editor);

  // The click gives the focus, and keys follow the focus: each control's list below holds its own
  // key and not the other's.
  offscreen.click({60, 30});
  EXPECT_EQ(editor->knob, editor->getFrame()->getFocusView());
  EXPECT_EQ(kResultTrue, editor->onKeyDown('a', 0, 0));

  offscreen.click({60, 120});
  EXPECT_EQ(editor->other, editor->getFrame()->getFocusView());
  EXPECT_EQ(kResultTrue, editor->onKeyDown('b', 0, 0));

  EXPECT_EQ((std::vector<std::string>{"down", "up", "key a"}), editor->knob->events);
  EXPECT_EQ((std::vector<std::string>{"down", "up", "key b"}), editor->other->events);

  // The host's wheel goes to the view under the pointer.
  offscreen.mouseMoved({60, 30});
  EXPECT_EQ(kResultTrue, editor->onWheel(2.f));
  EXPECT_EQ("wheel 2", editor->knob->events.back());
}

TEST_F(EditorTest, DragKeepsTheMouse)
{
  TestEditor *editor = openEditor();
  // The end point (60, 130) lies inside "boost", which covers y from 100 to 150. The pressed
  // control must still get the moves and the release, and "boost" nothing.
  screen(editor).drag({20, 30}, {60, 130}, 3); // ends over "boost"

  EXPECT_EQ((std::vector<std::string>{"down", "moved", "moved", "moved", "up"}),
            editor->knob->events);
  EXPECT_TRUE(editor->other->events.empty());
  for (const Call &call : calls()) EXPECT_EQ(ParameterID::gain, call.a) << call;
  EXPECT_EQ("end", calls().back().what);
}

// The instrument's own editor, as the module's controller creates it: an
// empty layout for now, in the style file's background.
TEST_F(EditorTest, TheControllersEditor)
{
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  ASSERT_EQ(kResultOk, controller->initialize(nullptr));
  IPtr<IPlugView> view = owned(controller->createView(ViewType::kEditor));
  // Borrowed from view, which holds the reference; the pointer is not valid once view is cleared.
  auto *editor = dynamic_cast<Editor *>(view.get());
  ASSERT_NE(nullptr, editor);

  ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
  Offscreen offscreen(editor->getFrame());
  offscreen.renderAll();
  EXPECT_EQ(CColor(0x20, 0x30, 0x40, 255), offscreen.pixel(275, 300)); // between sections
  // Sets a value while this editor is open but without a component handler, unlike the tests that
  // use the Host.
  EXPECT_EQ(kResultOk, controller->setParamNormalized(ParameterID::gain, 0.5));
  editor->close();
  EXPECT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));

  // The view is released before the controller is terminated, and without a close, so its
  // destruction has to take down the open frame.
  view = nullptr; // destroyed while open
  controller->terminate();
}

} // namespace
} // namespace kelmora_test
