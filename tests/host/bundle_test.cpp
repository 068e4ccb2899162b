// The end-to-end host test: the built Kelmora.vst3 loaded as hosts load it,
// through the module entry and factory, never through linked-in classes.

#include "host/eventlist.hpp"
#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace Kelmora::Host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Hosts store these class ids in their projects to find the plug-in again, so a changed id would
// leave saved projects without it.
const FUID processorUid(0x10435C85, 0xB1B54FD9, 0xACE981C7, 0xE46B02FF);
const FUID controllerUid(0x3FFB7304, 0x6B234B55, 0x86728184, 0x178EC051);
constexpr int32 parameterCount = 74;
// 19 of the 74 values are 4-byte integers and 55 are 8-byte doubles: 76 + 440 = 516. A parameter
// added or changed in type moves this size, the id list in decodeState and the fixed offset used
// for "nUnison".
constexpr int32 stateSize = 516;

#ifndef KELMORA_HAVE_BUNDLE
  // GTEST_SKIP returns from the function it stands in, so this must be a macro and be used in a
  // function that returns void.
  #define REQUIRE_BUNDLE() GTEST_SKIP() << "the build has no Kelmora bundle target"
#else
  #define REQUIRE_BUNDLE() (void)0
#endif

std::string nameOf(const TUID cid)
{
  // 32 hex digits and the terminating zero.
  char text[33];
  FUID::fromTUID(cid).toString(text);
  return text;
}

// One expected parameter: its default is either normalized or a plain value
// in the parameter's unit, converted by the controller.
struct Expected {
  std::string name;
  int32 stepCount;
  double defaultValue;
  bool plain;
};

// A row's position is its parameter id: 0 is "bypass", 1 to 24 the frequencies, 25 to 32 the comb
// times, and "gain" starts the rest at 33. A row inserted in the middle would shift every id after
// it.
std::vector<Expected> expectedParameters()
{
  std::vector<Expected> table = {{"bypass", 1, 0.0, false}};
  for (int i = 0; i < 24; ++i)
    table.push_back({"frequency" + std::to_string(i), 0, 100.0 + 20.0 * i, true});
  for (int i = 0; i < 8; ++i) table.push_back({"combTime" + std::to_string(i), 0, 0.5, false});
  // Defaults of stepped parameters are written as raw value over step count, so "nVoice" at 7.0 /
  // 15 is raw 7 and "nUnison" at 1.0 / 7 is raw 1.
  const std::vector<Expected> rest = {
    {"gain", 0, 0.5, false},
    {"boost", 0, 1.0, true},
    {"exciterGain", 0, 0.5, false},
    {"exciterAttack", 0, 0.0, false},
    {"exciterDecay", 0, 0.0, false},
    {"exciterNoiseMix", 0, 1.0, false},
    {"exciterLowpassCutoff", 0, 0.5, false},
    {"lowpassCutoff", 0, 12000.0, true},
    {"highpassCutoff", 0, 0.5, false},
    {"lowpassA", 0, 0.0, false},
    {"lowpassD", 0, 0.5, false},
    {"lowpassS", 0, 0.5, false},
    {"lowpassR", 0, 0.5, false},
    {"distance", 0, 0.5, false},
    {"propagation", 0, 0.9, true},
    {"connection", 1, 0.0, false},
    {"randomComb", 0, 0.01, false},
    {"randomFrequency", 0, 0.0, false},
    {"seedNoise", 16777215, 11467559.0 / 16777215, false},
    {"seedComb", 16777215, 14700349.0 / 16777215, false},
    {"seedString", 16777215, 3937273.0 / 16777215, false},
    {"seedUnison", 16777215, 2060287.0 / 16777215, false},
    {"retriggerNoise", 1, 0.0, false},
    {"retriggerComb", 1, 0.0, false},
    {"retriggerString", 1, 1.0, false},
    {"retriggerUnison", 1, 0.0, false},
    {"compressor", 1, 1.0, false},
    {"compressorTime", 0, 0.1, true},
    {"compressorThreshold", 0, 0.5, true},
    {"nVoice", 15, 7.0 / 15, false},
    {"nUnison", 7, 1.0 / 7, false},
    {"unisonDetune", 0, 0.25, false},
    {"unisonSpread", 0, 0.5, false},
    {"unisonGainRandom", 0, 0.0, false},
    {"unisonDetuneRandom", 1, 1.0, false},
    {"octave", 16, 0.75, false},
    {"semitone", 168, 120.0 / 168, false},
    {"milli", 2000, 0.5, false},
    {"equalTemperament", 119, 11.0 / 119, false},
    {"pitchA4Hz", 900, 340.0 / 900, false},
    {"pitchBend", 0, 0.5, false},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  return table;
}

// The values of a state block: integers at their ids, the rest doubles.
std::vector<double> decodeState(const std::vector<char> &state)
{
  // These are the ids with a non-zero step count in expectedParameters, and the two must agree:
  // one wrong width would misread every value after it.
  static const std::vector<int> integerIds = {0,  48, 51, 52, 53, 54, 55, 56, 57, 58,
                                              59, 62, 63, 67, 68, 69, 70, 71, 72};
  std::vector<double> values;
  size_t offset = 0;
  for (int id = 0; id < parameterCount && offset < state.size(); ++id) {
    if (std::find(integerIds.begin(), integerIds.end(), id) != integerIds.end()) {
      uint32 v = 0;
      // Copied and not cast, because the values are packed without padding: the first double
      // already starts at byte 4.
      std::memcpy(&v, state.data() + offset, 4);
      values.push_back(v);
      offset += 4;
    } else {
      double v = 0;
      std::memcpy(&v, state.data() + offset, 8);
      values.push_back(v);
      offset += 8;
    }
  }
  return values;
}

// Equal within the rounding of the scales' conversions.
void expectSameState(const std::vector<char> &a, const std::vector<char> &b)
{
  // Equal sizes give equally many decoded values, so `y[i]` below stays in range. A failed ASSERT
  // leaves only this helper, not the calling test.
  ASSERT_EQ(a.size(), b.size());
  const auto x = decodeState(a), y = decodeState(b);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12) << "id " << i;
}

class Bundle : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A skip in SetUp also keeps the test body from running, so the tests needn't check for the
    // bundle themselves.
    REQUIRE_BUNDLE();
    auto loaded = Module::load(KELMORA_BUNDLE);
    ASSERT_TRUE(loaded) << loaded.error();
    module = *loaded;
  }

  // Returns null on failure, as ASSERT macros can't be used in a function that returns a value.
  // Each caller therefore has to assert the result before using it.
  std::unique_ptr<Plugin> create()
  {
    const ClassInfo *processor = module->findClass("Audio Module Class");
    if (processor == nullptr) return nullptr;
    auto created = Plugin::create(module, processor->cid);
    EXPECT_TRUE(created) << created.error();
    return created ? std::move(*created) : nullptr;
  }

  // Held by the fixture, which outlives the plug-ins the test bodies keep as locals, so the module
  // stays loaded until they are gone.
  std::shared_ptr<Module> module;
};

TEST_F(Bundle, FactoryDescribesTheVendorAndBothClasses)
{
  EXPECT_EQ(module->factoryInfo().vendor, "Vornap");
  EXPECT_EQ(module->factoryInfo().url, "");
  EXPECT_EQ(module->factoryInfo().flags, PFactoryInfo::kUnicode);
  ASSERT_EQ(module->classes().size(), 2u);

  const ClassInfo &processor = module->classes()[0];
  EXPECT_EQ(nameOf(processor.cid), nameOf(processorUid.toTUID()));
  EXPECT_EQ(processor.category, "Audio Module Class");
  EXPECT_EQ(processor.name, "Kelmora");
  EXPECT_EQ(processor.subCategories, "Instrument|Synth");
  EXPECT_EQ(processor.classFlags, 1u);
  EXPECT_EQ(processor.cardinality, PClassInfo::kManyInstances);
  EXPECT_EQ(processor.version, "0.1.0.0");
  EXPECT_EQ(processor.sdkVersion, "VST 3.7.0");

  const ClassInfo &controller = module->classes()[1];
  EXPECT_EQ(nameOf(controller.cid), nameOf(controllerUid.toTUID()));
  EXPECT_EQ(controller.category, "Component Controller Class");
  EXPECT_EQ(controller.name, "KelmoraController");
  EXPECT_EQ(controller.subCategories, "");
  EXPECT_EQ(controller.classFlags, 0u);
}

TEST_F(Bundle, ControllerPublishesTheParameterTable)
{
  auto plugin = create();
  ASSERT_TRUE(plugin);
  const auto expected = expectedParameters();
  ASSERT_EQ(expected.size(), size_t(parameterCount));
  // The controller lists one parameter more than the table; the loop below leaves that last one
  // out.
  ASSERT_EQ(plugin->parameters().size(), size_t(parameterCount + 1)) << "and the hidden pedal";
  for (int32 i = 0; i < parameterCount; ++i) {
    const ParameterEntry &p = plugin->parameters()[size_t(i)];
    const Expected &e = expected[size_t(i)];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(p.id, ParamID(i));
    EXPECT_EQ(p.title, e.name);
    EXPECT_EQ(p.stepCount, e.stepCount);
    EXPECT_EQ(p.flags, i == 0 ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass
                              : ParameterInfo::kCanAutomate);
    // A plain default goes through the controller's own conversion and is then converted back
    // below. That tolerance is relative, 1e-9 of the default, since plain defaults range from 0.1
    // to 12000.
    const double normalized =
      e.plain ? plugin->controller()->plainParamToNormalized(p.id, e.defaultValue) : e.defaultValue;
    EXPECT_NEAR(p.defaultNormalized, normalized, 1e-12);
    if (e.plain) {
      EXPECT_NEAR(plugin->toPlain(p.id, p.defaultNormalized), e.defaultValue,
                  1e-9 * e.defaultValue);
    }
  }
  // Id 40 is "lowpassCutoff". The checks above rely on the controller's conversions in both
  // directions and could agree on a wrong scale, so this pins 12000 near 0.89 independently.
  EXPECT_NEAR(plugin->parameters()[40].defaultNormalized, 0.89, 0.01);
}

TEST_F(Bundle, ControllerConvertsTextAndMapsMidiControllers)
{
  auto plugin = create();
  ASSERT_TRUE(plugin);
  // A switch at exactly 0.5 still reads "Off" and turns on only above it. Id 62 is "nVoice", whose
  // text is one more than its raw value: raw 7 reads "8".
  const struct {
    ParamID id;
    double normalized;
    const char *text;
  } shown[] = {
    {1, 0.5, "100.0000000000000000"}, {0, 0.5, "Off"}, {0, 0.51, "On"}, {62, 7.0 / 15, "8"}};
  for (const auto &s : shown) EXPECT_EQ(plugin->stringByValue(s.id, s.normalized), s.text) << s.id;
  auto cutoff = plugin->valueByString(40, "1000");
  ASSERT_TRUE(cutoff);
  EXPECT_NEAR(*cutoff, 0.5, 1e-12);

  // Volume and expression share id 33, "gain". Sustain goes to an id outside the table of 74, and
  // the modulation wheel must report no assignment at all.
  const struct {
    CtrlNumber controller;
    std::optional<ParamID> id;
  } mapped[] = {{ControllerNumbers::kCtrlVolume, 33},
                {ControllerNumbers::kCtrlExpression, 33},
                {ControllerNumbers::kPitchBend, 73},
                {ControllerNumbers::kCtrlSustainOnOff, 1064},
                {ControllerNumbers::kCtrlModWheel, std::nullopt}};
  for (const auto &m : mapped)
    EXPECT_EQ(plugin->midiAssignment(0, m.controller), m.id) << m.controller;
}

TEST_F(Bundle, ProcessesNotesAndParameterChangesAndRoundTripsTheState)
{
  auto plugin = create();
  ASSERT_TRUE(plugin);
  // Taken before any processing, as the reference for the changed state and for loading back
  // later.
  auto initial = plugin->saveState();
  ASSERT_TRUE(initial) << initial.error();
  EXPECT_EQ(initial->size(), size_t(stateSize));

  constexpr int32 block = 256;
  ASSERT_TRUE(plugin->prepare({48000.0, block, kRealtime}));
  ASSERT_TRUE(plugin->start());
  std::vector<float> left(block), right(block);
  float *outputs[2] = {left.data(), right.data()};
  EventList events(4);
  ParameterChanges changes(4, 4);
  ProcessContext context{};
  // The flags tell the plug-in which context fields it may read; without kTempoValid it would have
  // to ignore the tempo.
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
  context.sampleRate = 48000.0;
  context.tempo = 120.0;

  // Silence before any note.
  ASSERT_EQ(plugin->process(block, outputs, &changes, &events, &context), kResultOk);
  for (int32 i = 0; i < block; ++i) ASSERT_EQ(left[size_t(i)], 0.0f) << i;

  // A parameter change ("nUnison" raw 3) and a note; the note sounds.
  changes.add(63, 0, 3.0 / 7.0);
  Event on = noteOnEvent(10, 0, 60, 0.8f, -1);
  events.addEvent(on);
  double energy = 0.0;
  for (int b = 0; b < 40; ++b) {
    ASSERT_EQ(plugin->process(block, outputs, &changes, &events, &context), kResultOk);
    // Both lists go in with the first block only; left filled, they would start the note again in
    // each of the 40 blocks.
    changes.clear();
    events.clear();
    for (int32 i = 0; i < block; ++i) {
      ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]));
      // Squares can't cancel each other, so one audible sample on either channel is enough to lift
      // the sum above zero.
      energy +=
        double(left[size_t(i)]) * left[size_t(i)] + double(right[size_t(i)]) * right[size_t(i)];
    }
  }
  EXPECT_GT(energy, 0.0);

  // The processor's state now holds the change; the controller follows it.
  auto changed = plugin->saveState();
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->size(), size_t(stateSize));
  EXPECT_NE(*changed, *initial);
  uint32 nUnison = 0;
  // Ahead of id 63 lie 12 integers and 51 doubles: 48 + 408 = 456 bytes.
  std::memcpy(&nUnison, changed->data() + 456, sizeof(nUnison));
  EXPECT_EQ(nUnison, 3u);

  // The state is loaded with processing stopped. Loading the initial state and then the changed
  // one makes each load replace different values, so a load that did nothing would be noticed.
  ASSERT_TRUE(plugin->stop());
  ASSERT_TRUE(plugin->loadState(*initial));
  expectSameState(*plugin->saveState(), *initial);
  EXPECT_NEAR(plugin->controller()->getParamNormalized(63), 1.0 / 7.0, 1e-12);
  ASSERT_TRUE(plugin->loadState(*changed));
  expectSameState(*plugin->saveState(), *changed);
  EXPECT_NEAR(plugin->controller()->getParamNormalized(63), 3.0 / 7.0, 1e-12);

  // A state one byte short is refused.
  std::vector<char> shortState(initial->begin(), initial->end() - 1);
  EXPECT_FALSE(plugin->loadState(shortState));
}

// What a note sounds like, from the state the instance has.
std::vector<float> renderNote(Plugin &plugin)
{
  constexpr int32 block = 256;
  // EXPECT and not ASSERT, because this function returns a value.
  EXPECT_TRUE(plugin.prepare({48000.0, block, kRealtime}));
  EXPECT_TRUE(plugin.start());
  std::vector<float> left(block), right(block), sound;
  float *outputs[2] = {left.data(), right.data()};
  EventList events(1);
  Event on = noteOnEvent(0, 0, 60, 0.8f, -1);
  events.addEvent(on);
  ParameterChanges none(1, 1);
  for (int b = 0; b < 20; ++b) {
    EXPECT_EQ(plugin.process(block, outputs, &none, &events, nullptr), kResultOk);
    events.clear();
    // Keeps the left channel alone, 20 blocks of 256 or 5120 samples, which is enough to tell two
    // sounds apart.
    sound.insert(sound.end(), left.begin(), left.end());
  }
  EXPECT_TRUE(plugin.stop());
  return sound;
}

// A host may set a value and save before any processing call has brought it
// to the processor: the saved state holds it all the same, as if the value
// had been processed, and a new instance restored from it plays it.
TEST_F(Bundle, AValueTheHostSetsIsSavedWithoutAProcessingCall)
{
  constexpr ParamID lowpassCutoff = 40;
  auto setOnly = create();
  ASSERT_TRUE(setOnly);
  const auto cutoff = setOnly->valueByString(lowpassCutoff, "2000");
  ASSERT_TRUE(cutoff);
  // Only the controller is told. This instance is never prepared or started, so no processing call
  // can carry the value across before saveState.
  ASSERT_EQ(setOnly->controller()->setParamNormalized(lowpassCutoff, *cutoff), kResultOk);
  const auto saved = setOnly->saveState();
  ASSERT_TRUE(saved) << saved.error();

  auto processed = create();
  // The conditions run from left to right and stop at the first failure, so start is called only
  // after a successful prepare.
  ASSERT_TRUE(processed && processed->prepare({48000.0, 64, kRealtime}) && processed->start());
  ParameterChanges change(1, 1);
  change.add(lowpassCutoff, 0, *cutoff);
  std::vector<float> left(64), right(64);
  float *outputs[2] = {left.data(), right.data()};
  ASSERT_EQ(processed->process(64, outputs, &change, nullptr, nullptr), kResultOk);
  // Compared byte for byte, without the tolerance of expectSameState: both ways begin with the
  // same normalized value and must store the same bits.
  EXPECT_EQ(*saved, *processed->saveState());

  auto restored = create();
  ASSERT_TRUE(restored && restored->loadState(*saved));
  EXPECT_EQ(restored->controller()->getParamNormalized(lowpassCutoff), *cutoff);
  auto untouched = create();
  ASSERT_TRUE(untouched);
  // The controller's value alone wouldn't prove that the processor has it. The restored instance
  // plays with a cutoff of 2000 against the default 12000, so its samples must differ.
  EXPECT_NE(renderNote(*restored), renderNote(*untouched));
}

TEST_F(Bundle, InstancesComeAndGoIndependently)
{
  auto first = create();
  auto second = create();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->component(), second->component());
  // Destroying one instance while the other lives shows that shared module data isn't torn down
  // with it.
  first.reset();
  EXPECT_EQ(second->parameters().size(), size_t(parameterCount + 1));
}

} // namespace
