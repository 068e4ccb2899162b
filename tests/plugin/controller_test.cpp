/*
 * Drives the plug-in's edit controller through the calls a host makes and compares the answers
 * with literal numbers or with a fresh GlobalParameter. The ControllerTest fixture initializes a
 * new TestController before a test and terminates it afterwards. TestController hands out
 * RecordingEditor views, which log the values passed on to them, so tests can see what reaches
 * open editors and in what order. Views come from createView and are released by the test before
 * the controller is terminated. Saved states are built as byte blocks by the shared host helpers
 * and fed in as streams.
 */
#include "hostdata.hpp"
#include "plugfactory.hpp"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
using Steinberg::Synth::GlobalParameter;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

// Turns the SDK's 16-bit text into a std::string that gtest can compare and print. UString wraps a
// writable buffer, hence the const_cast, though the text is only read here. The 128 matches the
// length of String128, so the argument must be a buffer of that size.
std::string ascii(const TChar *text)
{
  char buffer[128];
  UString(const_cast<TChar *>(text), 128).toAscii(buffer, 128);
  return buffer;
}

// Stands in for a real editor view and keeps the values in order of arrival, exactly as given, so
// a test can tell a limited value from an unlimited one.
struct RecordingEditor : public EditorView {
  explicit RecordingEditor(EditController *controller) : EditorView(controller) {}
  void applyHostValue(ParamID id, ParamValue value) { received.emplace_back(id, value); }
  std::vector<std::pair<ParamID, ParamValue>> received;
};

// The controller as it will be once views exist: one recording editor per request.
class TestController : public Synth::PlugController<RecordingEditor, GlobalParameter> {
public:
  using PlugController::editors;

protected:
  // The new view starts with one reference, which reaches the test through createView. The test
  // has to call release, and that destroys the view and takes it off the editors list.
  RecordingEditor *createEditor() override { return new RecordingEditor(this); }
};

// gtest builds a fresh fixture for each test, so changes to the controller do not leak from one
// test to the next. A failed ASSERT in SetUp keeps the test body from running on a controller that
// is not initialized.
class ControllerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(controller->initialize(nullptr), kResultOk); }
  void TearDown() override { controller->terminate(); }

  // getParameterInfo takes an index, not an id. Passing the id works because the controller
  // publishes its parameters in id order, which the first test checks.
  ParameterInfo info(ParamID tag)
  {
    ParameterInfo result{};
    EXPECT_EQ(controller->getParameterInfo(int32(tag), result), kResultOk);
    return result;
  }

  // owned takes over the reference that new created without adding another, so the controller is
  // freed together with the fixture.
  IPtr<TestController> controller = owned(new TestController);
};

// The names of the 74 parameters in id order.
std::vector<std::string> parameterNames()
{
  // Positions must equal ids: bypass is 0, frequency0 to frequency23 are 1 to 24, combTime0 to
  // combTime7 are 25 to 32, and the 41 names that follow run from gain at 33 to pitchBend at 73.
  std::vector<std::string> names{"bypass"};
  for (int i = 0; i < 24; ++i) names.push_back("frequency" + std::to_string(i));
  for (int i = 0; i < 8; ++i) names.push_back("combTime" + std::to_string(i));
  for (const char *name : {"gain",
                           "boost",
                           "exciterGain",
                           "exciterAttack",
                           "exciterDecay",
                           "exciterNoiseMix",
                           "exciterLowpassCutoff",
                           "lowpassCutoff",
                           "highpassCutoff",
                           "lowpassA",
                           "lowpassD",
                           "lowpassS",
                           "lowpassR",
                           "distance",
                           "propagation",
                           "connection",
                           "randomComb",
                           "randomFrequency",
                           "seedNoise",
                           "seedComb",
                           "seedString",
                           "seedUnison",
                           "retriggerNoise",
                           "retriggerComb",
                           "retriggerString",
                           "retriggerUnison",
                           "compressor",
                           "compressorTime",
                           "compressorThreshold",
                           "nVoice",
                           "nUnison",
                           "unisonDetune",
                           "unisonSpread",
                           "unisonGainRandom",
                           "unisonDetuneRandom",
                           "octave",
                           "semitone",
                           "milli",
                           "equalTemperament",
                           "pitchA4Hz",
                           "pitchBend"})
    names.push_back(name);
  return names;
}

// In VST 3 a step count of 0 means continuous, 1 a switch, and n a list of n + 1 values. For
// integer parameters it equals the raw maximum, so nVoice with 15 steps has 16 settings. A new
// integer parameter needs a case here, or the default of 0 will make the test fail.
int32 stepCountOf(ParamID id)
{
  switch (id) {
  case PID::bypass:
  case PID::connection:
  case PID::retriggerNoise:
  case PID::retriggerComb:
  case PID::retriggerString:
  case PID::retriggerUnison:
  case PID::compressor:
  case PID::unisonDetuneRandom: return 1;
  case PID::seedNoise:
  case PID::seedComb:
  case PID::seedString:
  case PID::seedUnison: return 16777215;
  case PID::nVoice: return 15;
  case PID::nUnison: return 7;
  case PID::octave: return 16;
  case PID::semitone: return 168;
  case PID::milli: return 2000;
  case PID::equalTemperament: return 119;
  case PID::pitchA4Hz: return 900;
  default: return 0;
  }
}

TEST_F(ControllerTest, PublishesThe74ParametersInIdOrderThenTheHiddenPedal)
{
  const auto names = parameterNames();
  ASSERT_EQ(names.size(), 74u);
  // The 74 table parameters plus the sustain pedal, which the controller adds after them.
  ASSERT_EQ(controller->getParameterCount(), 75);

  GlobalParameter table;
  for (ParamID id = 0; id < 74; ++id) {
    ParameterInfo p = info(id);
    EXPECT_EQ(p.id, id);
    EXPECT_EQ(ascii(p.title), names[id]) << id;
    EXPECT_EQ(ascii(p.units), "") << id;
    EXPECT_EQ(ascii(p.shortTitle), "") << id;
    EXPECT_EQ(p.stepCount, stepCountOf(id)) << names[id];
    EXPECT_EQ(p.unitId, kRootUnitId) << names[id];
    const int32 flags = id == PID::bypass ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass
                                          : ParameterInfo::kCanAutomate;
    EXPECT_EQ(p.flags, flags) << names[id];
    // Compared exactly, without a tolerance: the controller should publish the very number the
    // table gives, not one calculated a second time.
    EXPECT_EQ(p.defaultNormalizedValue, table.getDefaultNormalized(int32(id))) << names[id];
    // Nothing has been set yet, so the current value must still be the default.
    EXPECT_EQ(controller->getParamNormalized(id), p.defaultNormalizedValue) << names[id];
  }

  // The sustain pedal: a switch that hosts neither show nor automate.
  ParameterInfo pedal = info(74);
  // Index 74 comes right after the last table row, and the pedal's id has the same number.
  EXPECT_EQ(pedal.id, PID::sustainPedal);
  EXPECT_EQ(ascii(pedal.title), "sustainPedal");
  EXPECT_EQ(pedal.stepCount, 1);
  EXPECT_EQ(pedal.flags, ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly);
  EXPECT_EQ(pedal.defaultNormalizedValue, 0.0);

  ParameterInfo beyond{};
  // 75 is the first index past the pedal; it and a negative index are refused.
  EXPECT_EQ(controller->getParameterInfo(75, beyond), kResultFalse);
  EXPECT_EQ(controller->getParameterInfo(-1, beyond), kResultFalse);
}

// Repeats selected defaults as plain arithmetic, independent of the table that the previous test
// compares with. Integers are raw / max, such as 12 / 16 = 0.75 for octave.
TEST_F(ControllerTest, DefaultsHostsSee)
{
  struct Case {
    ParamID id;
    double defaultNormalized;
  };
  // The lowpassCutoff row works out the log curve by hand. The range is 20 to 20000 with 1000 in
  // the middle, so the exponent is log(980 / 19980) / log(0.5), about 4.35, and 12000 lies at
  // (11980 / 19980)^(1 / 4.35), about 0.889.
  const Case cases[] = {
    {PID::bypass, 0.0},
    {PID::frequency0, 0.5},
    {PID::combTime0 + 7, 0.5},
    {PID::gain, 0.5},
    {PID::exciterAttack, 0.0},
    {PID::exciterNoiseMix, 1.0},
    {PID::lowpassCutoff,
     std::pow((12000.0 - 20.0) / 19980.0, 1.0 / (std::log(980.0 / 19980.0) / std::log(0.5)))},
    {PID::seedNoise, 11467559.0 / 16777215.0},
    {PID::retriggerString, 1.0},
    {PID::nVoice, 7.0 / 15.0},
    {PID::nUnison, 1.0 / 7.0},
    {PID::unisonDetune, 0.25},
    {PID::octave, 0.75},
    {PID::semitone, 120.0 / 168.0},
    {PID::pitchA4Hz, 340.0 / 900.0},
    {PID::pitchBend, 0.5},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(info(c.id).defaultNormalizedValue, c.defaultNormalized, 1e-12) << c.id;
  // A rounded number as a second check, which does not depend on the formula above being typed
  // correctly.
  EXPECT_NEAR(info(PID::lowpassCutoff).defaultNormalizedValue, 0.89, 0.01);
}

// A repeated initialize must still answer kResultOk but must not add the parameters again; the
// count would then go beyond 75.
TEST_F(ControllerTest, SecondInitializeChangesNothing)
{
  EXPECT_EQ(controller->initialize(nullptr), kResultOk);
  EXPECT_EQ(controller->getParameterCount(), 75);
}

TEST_F(ControllerTest, DisplayTextOfScaledAndIntegerParameters)
{
  struct Case {
    ParamID id;
    double normalized;
    const char *text;
  };
  // Scaled values are shown in their own unit with 16 decimals. A switch turns on above 0.5, not
  // at it. Integers are shown with an offset: raw 7 of nVoice reads 8, and raw 11 of octave reads
  // -1, so raw 12 is octave 0.
  const Case cases[] = {
    {PID::frequency0, 0.5, "100.0000000000000000"},
    {PID::combTime0, 0.5, "0.0010500000000000"},
    {PID::gain, 1.0, "1.0000000000000000"},
    {PID::exciterLowpassCutoff, 0.0, "1.0000000000000000"},
    {PID::bypass, 0.5, "Off"},
    {PID::bypass, 0.51, "On"},
    {PID::compressor, 1.0, "On"},
    {PID::nVoice, 7.0 / 15.0, "8"},
    {PID::octave, 11.0 / 16.0, "-1"},
  };
  for (const Case &c : cases) {
    String128 text{};
    ASSERT_EQ(controller->getParamStringByValue(c.id, c.normalized, text), kResultOk);
    EXPECT_EQ(ascii(text), c.text) << c.id << " at " << c.normalized;
  }
  String128 text{};
  // The pedal is in the parameter list, yet asking for its text is refused.
  EXPECT_EQ(controller->getParamStringByValue(74, 0.5, text), kResultFalse);
}

TEST_F(ControllerTest, TypedTextBecomesANormalizedValue)
{
  struct Case {
    ParamID id;
    const char *text;
    tresult result;
    double normalized; // checked when the text was taken
  };
  // Numbers outside the range are accepted and limited, so gain turns 2 into 1.0 and -1 into 0.0.
  // Text without a number, including the empty string, is refused.
  const Case cases[] = {
    {PID::lowpassCutoff, "1000", kResultOk, 0.5},
    {PID::frequency0, "100", kResultOk, 0.5},
    {PID::gain, "2", kResultOk, 1.0},
    {PID::gain, "-1", kResultOk, 0.0},
    {PID::gain, "", kResultFalse, 0.0},
    {PID::gain, "loud", kResultFalse, 0.0},
    {PID::combTime0, "0.00105", kResultOk, 0.5},
    {PID::nVoice, "8", kResultOk, 7.0 / 15.0}, // integers take the number the editor shows
  };
  for (const Case &c : cases) {
    String128 text{};
    UString(text, 128).fromAscii(c.text);
    // A marker outside 0 to 1, which no successful conversion here can produce, so an untouched
    // output can be recognized.
    ParamValue normalized = -9.0;
    EXPECT_EQ(controller->getParamValueByString(c.id, text, normalized), c.result)
      << c.id << " '" << c.text << "'";
    if (c.result == kResultOk)
      EXPECT_NEAR(normalized, c.normalized, 1e-9) << c.id << " '" << c.text << "'";
    else
      EXPECT_EQ(normalized, -9.0) << "a refused text leaves the value alone";
  }

  // Plain and normalized values: the parameter's own unit for scaled ones,
  // the shown number for integers; beyond 1 a log scale stops at its max.
  EXPECT_NEAR(controller->normalizedParamToPlain(PID::lowpassCutoff, 0.5), 1000.0, 1e-9);
  EXPECT_NEAR(controller->plainParamToNormalized(PID::lowpassCutoff, 1000.0), 0.5, 1e-12);
  EXPECT_EQ(controller->normalizedParamToPlain(PID::lowpassCutoff, 1.5), 20000.0);
  // 0.4 * 15 is raw 6, and nVoice shows one more than its raw value.
  EXPECT_EQ(controller->normalizedParamToPlain(PID::nVoice, 0.4), 7.0);
  // The way back for an integer: shown -1 is raw 11, and 11 / 16 is the normalized value.
  EXPECT_EQ(controller->plainParamToNormalized(PID::octave, -1.0), 11.0 / 16.0);
}

TEST_F(ControllerTest, SetParamNormalizedLimitsTheParameterAndPassesTheValueToEveryEditor)
{
  // Two views are open at once, to show that a value goes to both and not just to the first or the
  // latest.
  IPlugView *first = controller->createView(ViewType::kEditor);
  IPlugView *second = controller->createView(ViewType::kEditor);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // The controller stores the limited 1.0, while the editors below receive the 1.2 the host sent.
  // An editor therefore has to cope with values outside 0 to 1.
  EXPECT_EQ(controller->setParamNormalized(PID::gain, 1.2), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(PID::gain), 1.0);
  // The pedal cannot be set this way. The refused call must not reach the editors either, which is
  // why their logs hold just the gain entry.
  EXPECT_EQ(controller->setParamNormalized(74, 0.5), kResultFalse);

  for (RecordingEditor *editor : controller->editors)
    EXPECT_EQ(editor->received, (std::vector<std::pair<ParamID, ParamValue>>{{PID::gain, 1.2}}));
  first->release();
  second->release();
}

TEST_F(ControllerTest, EditorsListFollowsCreationAndDestruction)
{
  IPlugView *first = controller->createView("editor");
  IPlugView *second = controller->createView("editor");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ASSERT_EQ(controller->editors.size(), 2u);
  // The list holds RecordingEditor pointers and createView returns the interface. The cast brings
  // both to the same type, adjusting the address where the base class does not sit at the start of
  // the object.
  EXPECT_EQ(static_cast<IPlugView *>(controller->editors[0]), first);
  EXPECT_EQ(static_cast<IPlugView *>(controller->editors[1]), second);

  // The view name has to match exactly, including case. A refused request gives nullptr and leaves
  // the list as it was.
  EXPECT_EQ(controller->createView("Editor"), nullptr);
  EXPECT_EQ(controller->createView(""), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
  EXPECT_EQ(controller->editors.size(), 2u);

  // Released in order of creation, so the second view has to move up to index 0 rather than leave
  // a gap or a stale pointer.
  first->release();
  ASSERT_EQ(controller->editors.size(), 1u);
  EXPECT_EQ(static_cast<IPlugView *>(controller->editors[0]), second);
  second->release();
  EXPECT_TRUE(controller->editors.empty());
}

TEST_F(ControllerTest, ComponentStateSetsEveryParameterOrNone)
{
  // Puts a common marker value everywhere before the view is opened, so the editor's log starts
  // empty. Integer parameters also keep exactly 0.3 and are not moved to the nearest step, which
  // the check after the refused states relies on.
  for (ParamID id = 0; id < 74; ++id) controller->setParamNormalized(id, 0.3);
  IPlugView *view = controller->createView("editor");
  RecordingEditor *editor = controller->editors.at(0);

  // 515 bytes: nothing changes, no editor hears of it.
  auto state = defaultState();
  // One byte short of a complete state. The length has to be known to suffice before the first
  // parameter is changed, or the values below would be a mix of old and new.
  state.pop_back();
  StreamOf shortStream(state);
  EXPECT_EQ(controller->setComponentState(&shortStream), kResultFalse);
  EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
  EXPECT_TRUE(editor->received.empty());
  for (ParamID id = 0; id < 74; ++id) EXPECT_EQ(controller->getParamNormalized(id), 0.3);

  StreamOf fullStream(defaultState());
  EXPECT_EQ(controller->setComponentState(&fullStream), kResultOk);
  GlobalParameter table;
  // One message per parameter, in id order, and none left over from the refused states.
  ASSERT_EQ(editor->received.size(), 74u);
  for (ParamID id = 0; id < 74; ++id) {
    EXPECT_NEAR(controller->getParamNormalized(id), table.getDefaultNormalized(int32(id)), 1e-12);
    EXPECT_EQ(editor->received[id].first, id);
  }

  // A saved state's values, integers as raw / max.
  StreamOf changed(stateBlock([](GlobalParameter &t) {
    // The two setters cover both kinds: a scaled value that comes back as the same normalized
    // 0.125, and raw octave 3, which comes back as 3 / 16 = 0.1875.
    t.value[PID::gain]->setFromNormalized(0.125);
    t.value[PID::octave]->setFromInt(3);
  }));
  EXPECT_EQ(controller->setComponentState(&changed), kResultOk);
  EXPECT_NEAR(controller->getParamNormalized(PID::gain), 0.125, 1e-12);
  EXPECT_EQ(controller->getParamNormalized(PID::octave), 3.0 / 16.0);
  view->release();
}

// Volume and expression both drive gain. Controllers without a mapping, such as the mod wheel,
// must be refused, so that the host does not send their movements to some parameter.
TEST_F(ControllerTest, MidiControllersMapToGainPitchBendAndTheSustainPedal)
{
  struct Case {
    CtrlNumber controllerNumber;
    tresult result;
    ParamID id;
  };
  const Case cases[] = {
    {kCtrlVolume, kResultOk, PID::gain},     {kCtrlExpression, kResultOk, PID::gain},
    {kPitchBend, kResultOk, PID::pitchBend}, {kCtrlSustainOnOff, kResultOk, PID::sustainPedal},
    {kCtrlModWheel, kResultFalse, 0},        {kCtrlBankSelectMSB, kResultFalse, 0},
    {kAfterTouch, kResultFalse, 0},
  };
  for (const Case &c : cases) {
    // The same number serves as bus index and as channel. Using the first and last MIDI channel
    // shows that the mapping depends on neither.
    for (int16 channel : {0, 15}) {
      // An arbitrary marker that is no parameter id here; a refused request has to leave it in
      // place.
      ParamID id = 12345;
      EXPECT_EQ(controller->getMidiControllerAssignment(channel, channel, c.controllerNumber, id),
                c.result)
        << c.controllerNumber;
      EXPECT_EQ(id, c.result == kResultOk ? c.id : 12345u) << c.controllerNumber;
    }
  }
}

TEST_F(ControllerTest, InterfacesAndTypeQueries)
{
  // A host finds these features by asking for the interface, so one missing from queryInterface
  // would go unnoticed by it. A successful query adds a reference, which the release below gives
  // back.
  for (const FUID &iid : {IMidiMapping::iid, INoteExpressionController::iid, IEditController::iid,
                          IEditController2::iid, IConnectionPoint::iid}) {
    FUnknown *face = nullptr;
    EXPECT_EQ(controller->queryInterface(iid.toTUID(), reinterpret_cast<void **>(&face)),
              kResultOk);
    ASSERT_NE(face, nullptr);
    face->release();
  }

  // With false, isTypeOf compares the object's own class name alone; with true it also walks up
  // the base classes. The class reports itself as PlugController, not as Controller.
  Synth::Controller plain;
  EXPECT_TRUE(plain.isTypeOf("PlugController", false));
  EXPECT_FALSE(plain.isTypeOf("EditController", false));
  for (const char *base : {"EditController", "ComponentBase", "FObject"})
    EXPECT_TRUE(plain.isTypeOf(base, true)) << base;

  // The note expression interface is offered but empty: the count is 0, and questions about type 0
  // are refused.
  EXPECT_EQ(controller->getNoteExpressionCount(0, 0), 0);
  NoteExpressionTypeInfo typeInfo{};
  EXPECT_EQ(controller->getNoteExpressionInfo(0, 0, 0, typeInfo), kResultFalse);
  String128 text{};
  EXPECT_EQ(controller->getNoteExpressionStringByValue(0, 0, 0, 0.5, text), kResultFalse);
  NoteExpressionValue value = 0;
  EXPECT_EQ(controller->getNoteExpressionValueByString(0, 0, 0, text, value), kResultFalse);

  MemoryStream stream;
  // The controller keeps no state of its own. Its values come from the processor's state through
  // setComponentState.
  EXPECT_EQ(controller->setState(&stream), kNotImplemented);
  EXPECT_EQ(controller->getState(&stream), kNotImplemented);
}

} // namespace
