// The instrument's own layout, opened offscreen by the controller a host
// gets: every parameter bound once at its place with the controller's value
// and the table's default, the views of each kind, host changes redrawing
// only their control, an idle editor drawing nothing, and the credits view
// above everything.
#include "testhost.hpp"

#include "barbox.hpp"
#include "checkbox.hpp"
#include "creditview.hpp"
#include "grouplabel.hpp"
#include "knob.hpp"
#include "label.hpp"
#include "optionmenu.hpp"
#include "plugfactory.hpp"
#include "splashlabel.hpp"
#include "textknob.hpp"
#include "togglebutton.hpp"
#include "vstgui/offscreen.hpp"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kelmora_test {
namespace {

namespace ID = Synth::ParameterID;

enum class Kind { knob, textKnob, checkBox, toggleButton, optionMenu, barBox };

// A bar box stands for a run of parameters, and its id is the first of them. The rect is matched
// exactly, so it also serves as the key by which viewAt finds the control.
struct Bound {
  ParamID id;
  Kind kind;
  CRect rect;
};

// Every bound control of the layout, in the order it is built.
const std::vector<Bound> boundControls{
  {ID::gain, Kind::knob, {20, 55, 70, 95}},
  {ID::boost, Kind::knob, {80, 55, 130, 95}},
  {ID::compressor, Kind::toggleButton, {20, 130, 140, 150}},
  {ID::compressorTime, Kind::textKnob, {80, 170, 140, 190}},
  {ID::compressorThreshold, Kind::textKnob, {80, 200, 140, 220}},
  {ID::octave, Kind::textKnob, {200, 50, 260, 70}},
  {ID::semitone, Kind::textKnob, {200, 80, 260, 100}},
  {ID::milli, Kind::textKnob, {200, 110, 260, 130}},
  {ID::equalTemperament, Kind::textKnob, {200, 140, 260, 160}},
  {ID::pitchA4Hz, Kind::textKnob, {200, 170, 260, 190}},
  {ID::nUnison, Kind::textKnob, {20, 315, 70, 335}},
  {ID::unisonDetune, Kind::knob, {80, 285, 130, 325}},
  {ID::unisonSpread, Kind::knob, {140, 285, 190, 325}},
  {ID::unisonGainRandom, Kind::knob, {200, 285, 250, 325}},
  {ID::unisonDetuneRandom, Kind::checkBox, {20, 350, 140, 370}},
  {ID::randomComb, Kind::textKnob, {80, 480, 140, 500}},
  {ID::randomFrequency, Kind::textKnob, {80, 510, 140, 530}},
  {ID::seedNoise, Kind::textKnob, {140, 450, 200, 470}},
  {ID::seedComb, Kind::textKnob, {140, 480, 200, 500}},
  {ID::seedString, Kind::textKnob, {140, 510, 200, 530}},
  {ID::seedUnison, Kind::textKnob, {140, 540, 200, 560}},
  {ID::retriggerNoise, Kind::checkBox, {225, 450, 255, 470}},
  {ID::retriggerComb, Kind::checkBox, {225, 480, 255, 500}},
  {ID::retriggerString, Kind::checkBox, {225, 510, 255, 530}},
  {ID::retriggerUnison, Kind::checkBox, {225, 540, 255, 560}},
  {ID::nVoice, Kind::textKnob, {80, 600, 140, 620}},
  {ID::exciterLowpassCutoff, Kind::textKnob, {365, 70, 430, 90}},
  {ID::exciterGain, Kind::knob, {470, 55, 520, 95}},
  {ID::exciterAttack, Kind::knob, {530, 55, 580, 95}},
  {ID::exciterDecay, Kind::knob, {590, 55, 640, 95}},
  {ID::exciterNoiseMix, Kind::knob, {650, 55, 700, 95}},
  {ID::combTime0, Kind::barBox, {320, 130, 768, 330}},
  {ID::lowpassCutoff, Kind::textKnob, {365, 380, 430, 400}},
  {ID::highpassCutoff, Kind::textKnob, {365, 410, 430, 430}},
  {ID::distance, Kind::textKnob, {365, 450, 430, 470}},
  {ID::propagation, Kind::textKnob, {527, 450, 592, 470}},
  {ID::connection, Kind::optionMenu, {690, 450, 755, 470}},
  {ID::lowpassA, Kind::knob, {470, 385, 520, 425}},
  {ID::lowpassD, Kind::knob, {530, 385, 580, 425}},
  {ID::lowpassS, Kind::knob, {590, 385, 640, 425}},
  {ID::lowpassR, Kind::knob, {650, 385, 700, 425}},
  {ID::frequency0, Kind::barBox, {320, 480, 752, 680}},
};

// The first cast that succeeds decides. KnobBase is the wider test and comes after Knob<>:
// whatever passes it without being a Knob<> counts as a text knob.
Kind kindOf(CView *view)
{
  if (dynamic_cast<Knob<> *>(view)) return Kind::knob;
  if (dynamic_cast<KnobBase *>(view)) return Kind::textKnob;
  if (dynamic_cast<CheckBox<> *>(view)) return Kind::checkBox;
  if (dynamic_cast<ToggleButton<> *>(view)) return Kind::toggleButton;
  if (dynamic_cast<OptionMenu *>(view)) return Kind::optionMenu;
  if (dynamic_cast<ArrayControl *>(view)) return Kind::barBox;
  // ADD_FAILURE records the failure but does not leave the function, so a value still has to be
  // returned.
  ADD_FAILURE() << "not a bound kind of control";
  return Kind::knob;
}

// Uses the first match, as kindOf does, so GroupLabel is asked before the more general Label. A
// view that passes no test becomes "other", a key the expected counts lack, and so fails their
// comparison.
std::string className(CView *view)
{
  if (dynamic_cast<GroupLabel *>(view)) return "GroupLabel";
  if (dynamic_cast<Label *>(view)) return "Label";
  if (dynamic_cast<Knob<> *>(view)) return "Knob";
  if (dynamic_cast<KnobBase *>(view)) return "TextKnob";
  if (dynamic_cast<CheckBox<> *>(view)) return "CheckBox";
  if (dynamic_cast<ToggleButton<> *>(view)) return "ToggleButton";
  if (dynamic_cast<OptionMenu *>(view)) return "OptionMenu";
  if (dynamic_cast<ArrayControl *>(view)) return "BarBox";
  if (dynamic_cast<SplashLabel *>(view)) return "SplashLabel";
  if (dynamic_cast<CreditView *>(view)) return "CreditView";
  return "other";
}

// An ArrayControl keeps its ids in a list, so it counts whatever its tag. Any other control needs
// a tag above 0; a tag of 0 or less means no parameter here, and a view that is no CControl gives
// a null cast and does not count.
bool isBound(CView *view)
{
  auto *control = dynamic_cast<CControl *>(view);
  return dynamic_cast<ArrayControl *>(view) || (control && control->getTag() > 0);
}

// Parameters that the tests move only between the ends of the range: 1.0 in SetUp, 0.0 as the
// host's change. The option menu's parameter is one of them.
bool isSwitch(ParamID id)
{
  static const std::set<ParamID> switches{
    ID::compressor,      ID::unisonDetuneRandom, ID::retriggerNoise, ID::retriggerComb,
    ID::retriggerString, ID::retriggerUnison,    ID::connection};
  return switches.count(id) > 0;
}

class Layout : public ::testing::Test {
protected:
  // The values are set before the view is made, so the editor has to fetch them from the
  // controller. The formula runs from 0.05 to about 0.94: parameter 1 gets 0.05 + 0.9 * 37 / 101,
  // about 0.38, and parameter 2 about 0.71. As 37 and 101 share no factor, neighbouring ids that
  // are not switches get different values, and a control bound to the wrong one of them shows it.
  void SetUp() override
  {
    ASSERT_EQ(kResultOk, controller->initialize(nullptr));
    // Attached before the values are set, so a call echoed during SetUp is recorded too and would
    // fail the host-change test.
    controller->setComponentHandler(&handler);
    // Values away from every default, so that the editor shows the
    // controller's values and not the table's.
    for (ParamID id = 0; id < ID::ID_ENUM_LENGTH; ++id)
      controller->setParamNormalized(id,
                                     isSwitch(id) ? 1.0 : 0.05 + 0.9 * ((id * 37) % 101) / 101.0);
    // owned takes over the reference that createView returns. editor is a plain pointer to the
    // same object and is valid only as long as view holds it.
    view = owned(controller->createView(ViewType::kEditor));
    editor = dynamic_cast<Editor *>(view.get());
    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, so it has to
    // cope with a screen that was never made.
    ASSERT_NE(nullptr, editor);
    ASSERT_TRUE(editor->open(nullptr, PlatformType::kOffscreen));
    screen = std::make_unique<Offscreen>(editor->getFrame());
    screen->renderAll();
  }

  // The screen works on the editor's frame, so it goes before the view, and the view goes before
  // its controller is terminated.
  void TearDown() override
  {
    screen.reset();
    view = nullptr;
    controller->setComponentHandler(nullptr);
    controller->terminate();
  }

  // A copy of the frame's direct children, in the frame's own order, on which the order test
  // relies.
  std::vector<CView *> views() const
  {
    const auto &children = editor->getFrame()->getChildren();
    return std::vector<CView *>(children.begin(), children.end());
  }

  // Labels are passed over, so one with the same rectangle cannot be taken for the control. Gives
  // null when no other view has exactly this rectangle.
  CView *viewAt(const CRect &rect) const
  {
    for (CView *view : views())
      if (view->getViewSize() == rect && dynamic_cast<Label *>(view) == nullptr) return view;
    return nullptr;
  }

  // Members are built from top to bottom and destroyed in reverse: the style folder is in place
  // before the controller exists, and the handler outlives the controller that points to it.
  StyleFolder style;
  FakeComponentHandler handler;
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  IPtr<IPlugView> view;
  Editor *editor = nullptr;
  std::unique_ptr<Offscreen> screen;
  // A table of its own that no test writes to, so its defaults do not depend on the values set in
  // the controller.
  Synth::GlobalParameter table;
};

TEST_F(Layout, ViewsOfEachClassInCallOrderWithTheCreditsOnTop)
{
  std::map<std::string, int> counts;
  for (CView *view : views()) ++counts[className(view)];
  const std::map<std::string, int> expected{
    {"GroupLabel", 7},   {"Label", 35},     {"Knob", 13},  {"TextKnob", 20},   {"CheckBox", 5},
    {"ToggleButton", 1}, {"OptionMenu", 1}, {"BarBox", 2}, {"SplashLabel", 1}, {"CreditView", 1}};
  EXPECT_EQ(expected, counts);
  // The counts above add up to this: 42 bound controls, 42 labels of both kinds, the splash label
  // and the credits.
  EXPECT_EQ(86u, views().size());

  std::vector<CRect> order;
  for (CView *view : views())
    if (isBound(view)) order.push_back(view->getViewSize());
  std::vector<CRect> expectedOrder;
  for (const auto &bound : boundControls) expectedOrder.push_back(bound.rect);
  EXPECT_EQ(expectedOrder, order);

  // The last child lies on top, so the credits have to be added after everything else.
  auto *credits = dynamic_cast<CreditView *>(views().back());
  ASSERT_NE(nullptr, credits);
  EXPECT_EQ(CRect(20, 20, 770, 680), credits->getViewSize());
  EXPECT_FALSE(credits->isVisible());
  screen->click(CPoint(140, 660)); // the title
  EXPECT_TRUE(credits->isVisible());
  EXPECT_EQ(credits, editor->getFrame()->getViewAt(CPoint(45, 75))) << "above the gain knob";
  // This point is inside the credits' own rectangle, so the click reaches them and closes them.
  screen->click(CPoint(400, 400));
  EXPECT_FALSE(credits->isVisible());
}

TEST_F(Layout, EveryParameterIsBoundOnceWithTheControllersValueAndTheTablesDefault)
{
  std::set<ParamID> seen;
  for (const auto &bound : boundControls) {
    SCOPED_TRACE("parameter " + std::to_string(bound.id));
    CView *view = viewAt(bound.rect);
    // An ASSERT, as the lines below use the pointer.
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(bound.kind, kindOf(view));
    if (auto *bars = dynamic_cast<ArrayControl *>(view)) {
      for (size_t i = 0; i < bars->id.size(); ++i) {
        const ParamID id = bars->id[i];
        // The ids in a bar box have to be consecutive, starting from the one in the table.
        EXPECT_EQ(bound.id + i, id);
        EXPECT_TRUE(seen.insert(id).second) << id << " bound twice";
        EXPECT_EQ(controller->getParamNormalized(id), bars->value[i]);
        EXPECT_EQ(table.getDefaultNormalized(int32_t(id)), bars->defaultValue[i]);
      }
      continue;
    }
    auto *control = static_cast<CControl *>(view);
    EXPECT_EQ(int32_t(bound.id), control->getTag());
    EXPECT_TRUE(seen.insert(bound.id).second) << bound.id << " bound twice";
    // The control holds a float, so the controller's double is narrowed in the same way before the
    // exact comparison. The bars above hold doubles and are compared as they are.
    EXPECT_EQ(float(controller->getParamNormalized(bound.id)), control->getValueNormalized());
    if (bound.kind == Kind::knob || bound.kind == Kind::textKnob) {
      EXPECT_EQ(float(table.getDefaultNormalized(int32_t(bound.id))), control->getDefaultValue());
    }
  }
  // 40 controls with one parameter each, and 32 bars in the two bar boxes.
  EXPECT_EQ(72u, seen.size());
  EXPECT_EQ(0u, seen.count(ID::bypass));
  EXPECT_EQ(0u, seen.count(ID::pitchBend));

  int bound = 0;
  for (CView *view : editor->getFrame()->getChildren()) bound += isBound(view);
  EXPECT_EQ(42, bound) << "no other view carries a parameter id";
}

// Host automation redraws exactly the control it moves; "bypass" and
// "pitchBend" move nothing.
TEST_F(Layout, AHostChangeRedrawsOnlyItsControl)
{
  for (const auto &bound : boundControls) {
    // For a bar box the second parameter is moved, so the editor has to find the box by an id
    // other than its first. This is the bar read below as value[1].
    const ParamID id = bound.kind == Kind::barBox ? bound.id + 1 : bound.id;
    SCOPED_TRACE("parameter " + std::to_string(id));
    ASSERT_FALSE(editor->getFrame()->hasInvalidRects());
    // Always a real change from SetUp: switches stood at 1.0, and the formula there would need a
    // remainder of 50.5 to give 0.5.
    const double value = isSwitch(id) ? 0.0 : 0.5;
    controller->setParamNormalized(id, value);
    // Exactly one rectangle, the control's whole area; a second one or a larger one fails.
    EXPECT_EQ(std::vector<CRect>{bound.rect}, editor->getFrame()->getInvalidRects());
    CView *view = viewAt(bound.rect);
    if (auto *bars = dynamic_cast<ArrayControl *>(view))
      EXPECT_EQ(value, bars->value[1]);
    else
      EXPECT_EQ(float(value), static_cast<CControl *>(view)->getValueNormalized());
    // Redraws the invalid rectangle, so that the next parameter starts from a clean frame.
    screen->idle();
  }
  for (ParamID id : {ParamID(ID::bypass), ParamID(ID::pitchBend)}) {
    controller->setParamNormalized(id, 0.7);
    EXPECT_FALSE(editor->getFrame()->hasInvalidRects()) << id;
  }
  EXPECT_TRUE(handler.calls.empty()) << "nothing is echoed to the host";
}

// A mark painted over the picture stays where nothing changed: the idle
// timer draws nothing while nothing changes, and a host change redraws only
// its knob.
TEST_F(Layout, AnIdleEditorDrawsNothing)
{
  const CColor red(255, 0, 0, 255);
  // Writes straight into the picture without telling the editor, so a mark disappears only when
  // its place is drawn again.
  auto mark = [&](int x, int y) { screen->setPixel(x, y, red); };
  mark(275, 300); // between sections
  mark(45, 60);   // on the gain knob
  for (int tick = 0; tick < 10; ++tick) screen->idle();
  EXPECT_EQ(red, screen->pixel(275, 300));
  EXPECT_EQ(red, screen->pixel(45, 60));

  // The gain knob's rectangle covers the second mark but not the first, so only the second may be
  // painted over.
  controller->setParamNormalized(ID::gain, 0.25);
  screen->idle();
  EXPECT_EQ(red, screen->pixel(275, 300));
  EXPECT_NE(red, screen->pixel(45, 60));
}

// A whole-number parameter reads the same in the editor and in the host:
// the host's text is the number its text knob shows, also for the 24-bit
// seeds, whose steps a single-precision control value cannot all hold
// (16777213 of 16777215 lies between two floats).
TEST_F(Layout, IntegerTextKnobsShowTheHostsText)
{
  constexpr double betweenTwoFloats = 16777213.0 / 16777215.0;
  int checked = 0;
  for (const auto &bound : boundControls) {
    if (bound.kind != Kind::textKnob) continue;
    // Keeps only the text knobs whose table entry is a whole number; the others are left out of
    // the count.
    if (!dynamic_cast<IntValue *>(table.value[bound.id].get())) continue;
    auto *knob = dynamic_cast<TextKnob<SomeDSP::IntScale<double>> *>(viewAt(bound.rect));
    ASSERT_NE(nullptr, knob);
    for (double normalized :
         {0.0, table.getDefaultNormalized(int32_t(bound.id)), betweenTwoFloats, 1.0}) {
      // to_string keeps six decimals, so betweenTwoFloats reads 1.000000 in a failure message,
      // just like 1.0.
      SCOPED_TRACE("parameter " + std::to_string(bound.id) + " at " + std::to_string(normalized));
      controller->setParamNormalized(bound.id, normalized);
      screen->renderAll();
      String128 hostText{};
      ASSERT_EQ(kResultOk, controller->getParamStringByValue(bound.id, normalized, hostText));
      char ascii[128];
      Steinberg::UString(hostText, 128).toAscii(ascii, 128);
      EXPECT_EQ(std::string(ascii), knob->getText());
    }
    ++checked;
  }
  // Guards against a loop that skips everything: two counts, five tuning parameters and four
  // seeds.
  EXPECT_EQ(11, checked) << "nVoice, nUnison, the tuning and the seeds";
}

// "milli" moves half as fast per pixel as the other text knobs, and 1.25
// times as fast with Shift.
TEST_F(Layout, MilliHasItsOwnDragSpeeds)
{
  struct Case {
    ParamID id;
    CPoint at;
    int32_t modifiers;
    float perPixel;
  };
  for (const Case &c :
       {Case{ID::milli, {230, 120}, 0, 0.001f}, Case{ID::milli, {230, 120}, kShift, 0.00025f},
        Case{ID::octave, {230, 60}, 0, 0.002f}, Case{ID::octave, {230, 60}, kShift, 0.0002f}}) {
    SCOPED_TRACE("parameter " + std::to_string(c.id));
    controller->setParamNormalized(c.id, 0.5);
    // Cleared after the value is set, so only calls made by the drag are counted.
    handler.calls.clear();
    // One step of 10 pixels upwards, hence a single change between begin and end. For milli
    // without Shift the value goes from 0.5 to 0.5 + 10 * 0.001 = 0.51, with Shift to 0.5025.
    screen->drag(c.at, CPoint(c.at.x, c.at.y - 10), 1, kLButton | c.modifiers);
    ASSERT_EQ(3u, handler.calls.size());
    EXPECT_EQ((Call{"begin", c.id, 0}), handler.calls[0]);
    EXPECT_NEAR(0.5 + 10 * c.perPixel, handler.calls[1].b, 1e-6);
    EXPECT_EQ((Call{"end", c.id, 0}), handler.calls[2]);
  }
}

} // namespace
} // namespace kelmora_test
