/*
 * Runs the host layer against a small VST 3 test module that logs the calls it receives. The
 * fixture loads the module, empties its log and creates one plugin; tests then drive that plugin
 * and check its samples, its state or the log text, read through functions the module exports. The
 * log and the factory's reference count belong to the module, not to one instance, so a test
 * clears the log before the steps it wants to see alone. The parameter change, event list and
 * string tests need no module.
 */
#include "host/eventlist.hpp"
#include "host/module.hpp"
#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"
#include "host/strings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

using namespace Kelmora::Host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using LogFunction = const char *(*)();
using ReferencesFunction = int (*)();
using ClearFunction = void (*)();

// The text is copied into a std::string, so the result stays a snapshot when the module's log is
// cleared or grows later.
std::string moduleLog(const Module &module)
{
  return reinterpret_cast<LogFunction>(module.symbol("testModuleLog"))();
}
void clearModuleLog(const Module &module)
{
  reinterpret_cast<ClearFunction>(module.symbol("testModuleClearLog"))();
}
// A count of 1 is the module's own hold on the factory; anything higher after a teardown means an
// instance was not released.
int factoryReferences(const Module &module)
{
  return reinterpret_cast<ReferencesFunction>(module.symbol("testModuleFactoryReferences"))();
}

// The test module loaded and one instance created, as every test here needs.
class TestModuleHost : public ::testing::Test {
protected:
  void SetUp() override
  {
    auto loaded = Module::load(KELMORA_TEST_BUNDLE);
    ASSERT_TRUE(loaded) << loaded.error();
    module = *loaded;
    // Cleared before create, so the log opens with this instance's component.initialize, which the
    // set-up order test compares from the first character.
    clearModuleLog(*module);
    const ClassInfo *processor = module->findClass(kVstAudioEffectClass);
    ASSERT_NE(processor, nullptr);
    auto created = Plugin::create(module, processor->cid);
    ASSERT_TRUE(created) << created.error();
    plugin = std::move(*created);
  }

  // Starts processing at 48 kHz in blocks of up to blockSize.
  void start(int32 blockSize = 64)
  {
    ASSERT_TRUE(plugin->prepare({48000.0, blockSize, kOffline}));
    ASSERT_TRUE(plugin->start());
    // 9.0 is a marker value, so frames the plugin left alone can be told from silence.
    left.assign(size_t(blockSize), 9.0f);
    right.assign(size_t(blockSize), 9.0f);
  }

  // Needs start() first, which sizes the buffers; frames must not exceed its blockSize, or the
  // plugin would write past them.
  tresult process(int32 frames, IParameterChanges *changes, IEventList *events)
  {
    float *outputs[2] = {left.data(), right.data()};
    return plugin->process(frames, outputs, changes, events, nullptr);
  }

  // Declared before plugin and so destroyed after it: the fixture lets go of the library only once
  // the plugin has been torn down.
  std::shared_ptr<Module> module;
  std::unique_ptr<Plugin> plugin;
  std::vector<float> left, right;
};

TEST(HostModule, LoadsABundleOrItsLibraryAndListsTheFactory)
{
  for (std::string path : {std::string(KELMORA_TEST_BUNDLE), std::string(KELMORA_TEST_BUNDLE) + "/",
                           std::string(KELMORA_TEST_LIBRARY)}) {
    SCOPED_TRACE(path);
    auto module = Module::load(path);
    ASSERT_TRUE(module) << module.error();
    EXPECT_EQ((*module)->factoryInfo().vendor, "Vornap");
    ASSERT_EQ((*module)->classes().size(), 2u);
    EXPECT_EQ((*module)->classes()[0].name, "Kelmora");
    EXPECT_EQ((*module)->classes()[0].category, "Audio Module Class");
    EXPECT_EQ((*module)->classes()[0].subCategories, "Instrument|Synth");
    EXPECT_EQ((*module)->classes()[1].category, "Component Controller Class");
    // GetPluginFactory added the one reference the module holds.
    EXPECT_EQ(factoryReferences(**module), 1);
  }
}

TEST(HostModule, RefusesWhatIsNotAModule)
{
  const struct {
    std::string path;
    const char *message;
  } cases[] = {{"/nonexistent/Thing.vst3", "no module library"},
               {KELMORA_NOT_A_MODULE, "is not a VST 3 module"},
               {KELMORA_TEST_DATA "/README.md", "cannot load"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    auto module = Module::load(c.path);
    ASSERT_FALSE(module);
    EXPECT_NE(module.error().find(c.message), std::string::npos) << module.error();
  }
}

TEST_F(TestModuleHost, SetsUpAndTearsDownInTheOrderHostsUse)
{
  // Nothing but SetUp has run, so this is the whole call order of create: the component comes
  // before the controller, and the component's state reaches the controller last, once both are
  // connected.
  EXPECT_EQ(moduleLog(*module), "component.initialize;controller.initialize;setComponentHandler;"
                                "component.connect;controller.connect;setComponentState;");
  start();
  clearModuleLog(*module);
  // Destroying a plugin that is still processing has to stop and deactivate it first, then undo
  // the connections, the handler, the controller and the component, in that order.
  plugin.reset();
  EXPECT_EQ(moduleLog(*module),
            "setProcessing(0);setActive(0);component.disconnect;controller.disconnect;"
            "setComponentHandler(null);controller.terminate;component.terminate;");
  EXPECT_EQ(factoryReferences(*module), 1); // instances released, factory still held by the module
}

TEST_F(TestModuleHost, StartsAndStopsProcessingAroundActivation)
{
  start();
  EXPECT_TRUE(plugin->running());
  EXPECT_NE(moduleLog(*module).find("setupProcessing;setActive(1);setProcessing(1);"),
            std::string::npos);
  EXPECT_TRUE(plugin->stop());
  EXPECT_FALSE(plugin->running());
  EXPECT_EQ(process(16, nullptr, nullptr), kInvalidArgument)
    << "processing while stopped must be refused";
}

TEST_F(TestModuleHost, ReadsTheControllersParameters)
{
  ASSERT_EQ(plugin->parameters().size(), 2u);
  const ParameterEntry &level = plugin->parameters()[0];
  EXPECT_EQ(level.title, "level");
  EXPECT_EQ(level.stepCount, 0);
  EXPECT_DOUBLE_EQ(level.defaultNormalized, 0.5);
  const ParameterEntry *steps = plugin->findParameter("steps");
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->id, 1u);
  EXPECT_EQ(steps->stepCount, 4);
  EXPECT_EQ(plugin->findParameter("Steps"), nullptr);
  // Text conversion and the MIDI mapping go to the controller.
  EXPECT_DOUBLE_EQ(plugin->toPlain(0, 0.25), 0.5);
  // Parameter 0 has a plain value of twice the normalized one, so 0.25 reads as 0.5 and the text
  // "1.5" comes back as 0.75.
  auto value = plugin->valueByString(0, "1.5");
  ASSERT_TRUE(value);
  EXPECT_DOUBLE_EQ(*value, 0.75);
  EXPECT_EQ(plugin->midiAssignment(0, ControllerNumbers::kCtrlVolume), std::optional<ParamID>(0));
  EXPECT_EQ(plugin->midiAssignment(0, ControllerNumbers::kCtrlModWheel), std::nullopt);
}

TEST_F(TestModuleHost, DeliversNotesAtTheirOffsetsAndTheLastParameterPoint)
{
  start(64);
  EventList events(8);
  ParameterChanges changes(4, 4);
  Event on = noteOnEvent(3, 0, 64, 0.5f, 7);
  Event off = noteOffEvent(10, 0, 64, 0.0f, 7);
  events.addEvent(on);
  events.addEvent(off);
  // steps: 0.25 then 1.0 (4 steps); the last point is what counts here.
  changes.add(1, 0, 0.25);
  changes.add(1, 5, 1.0);
  ASSERT_EQ(process(16, &changes, &events), kResultOk);

  // Level keeps its default, 0.5 normalized or 1.0 plain. Steps at 1.0 normalized is 4, so hold is
  // 1.0; had the earlier point of 0.25 counted, it would be one step and hold only 0.25.
  const float hold = 0.25f * 1.0f * 4.0f; // plain level 1, steps 4
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    // Left is the velocity at the note-on frame plus hold while the note sounds: 1.5 at frame 3,
    // 1.0 from 4 to 9, and 0 from 10, the note-off's own frame. Right marks just the two events.
    const float expectedLeft = (i == 3 ? 0.5f : 0.0f) + (i >= 3 && i < 10 ? hold : 0.0f);
    const float expectedRight = i == 3 ? 0.5f : i == 10 ? -0.007f : 0.0f;
    EXPECT_FLOAT_EQ(left[size_t(i)], expectedLeft);
    EXPECT_FLOAT_EQ(right[size_t(i)], expectedRight);
  }
  EXPECT_EQ(left[16], 9.0f) << "frames past the block must stay untouched";
}

TEST_F(TestModuleHost, StateRoundTripsThroughComponentAndController)
{
  auto state = plugin->saveState();
  ASSERT_TRUE(state) << state.error();
  ASSERT_EQ(state->size(), 12u);

  start();
  ParameterChanges changes(2, 1);
  changes.add(0, 0, 0.75);
  changes.add(1, 0, 0.25);
  // A block of zero frames delivers the parameter changes without rendering audio, and the state
  // saved next must already differ.
  ASSERT_EQ(process(0, &changes, nullptr), kResultOk);
  auto changed = plugin->saveState();
  ASSERT_TRUE(changed);
  EXPECT_NE(*changed, *state);

  // Drops the edits reported during SetUp, leaving the gestures of the two loads below to be
  // compared.
  plugin->componentHandler().clear();
  ASSERT_TRUE(plugin->loadState(*state));
  EXPECT_EQ(*plugin->saveState(), *state);
  ASSERT_TRUE(plugin->loadState(*changed));
  EXPECT_EQ(*plugin->saveState(), *changed);
  EXPECT_DOUBLE_EQ(plugin->controller()->getParamNormalized(0), 0.75);
  EXPECT_DOUBLE_EQ(plugin->controller()->getParamNormalized(1), 0.25);
  // The test controller reports a gesture on each setComponentState.
  using Kind = ComponentHandler::Kind;
  // One gesture for each load: the first state has level at its default of 0.5, the second at
  // 0.75. Begin and end carry no value and are recorded as 0.0.
  const std::vector<ComponentHandler::Edit> expected = {
    {Kind::begin, 0, 0.0}, {Kind::perform, 0, 0.5},  {Kind::end, 0, 0.0},
    {Kind::begin, 0, 0.0}, {Kind::perform, 0, 0.75}, {Kind::end, 0, 0.0}};
  EXPECT_EQ(plugin->componentHandler().edits(), expected);

  auto shortState = std::vector<char>(state->begin(), state->begin() + 11);
  EXPECT_FALSE(plugin->loadState(shortState));
}

TEST(HostFailures, AFailingStepIsReportedAndWhatWasSetUpIsTornDown)
{
  auto loaded = Module::load(KELMORA_TEST_BUNDLE);
  ASSERT_TRUE(loaded) << loaded.error();
  const Module &module = **loaded;
  const ClassInfo *processor = module.findClass(kVstAudioEffectClass);
  ASSERT_NE(processor, nullptr);
  // Only what was initialised is terminated; a failed initialize is not
  // followed by terminate.
  const std::string teardown =
    "component.disconnect;controller.disconnect;setComponentHandler(null);"
    "controller.terminate;component.terminate;";
  // Each fault is both the environment value that makes the module fail and the start of its log
  // entry, so one string provokes the failure and finds it in the log.
  const struct {
    const char *fault;
    const char *message;
    std::string log; // the log from the failing step on
  } cases[] = {
    {"component.initialize", "initialising the component failed", "component.initialize;"},
    {"controller.create", "names no edit controller", "controller.create;component.terminate;"},
    {"controller.initialize", "initialising the controller failed",
     "controller.initialize;component.terminate;"},
    {"setupProcessing", "setupProcessing failed", "setupProcessing;" + teardown},
    {"setActive", "setActive(true) failed", "setActive(1);" + teardown},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fault);
    setenv("KELMORA_TEST_MODULE_FAULT", c.fault, 1);
    clearModuleLog(module);
    Status failure = Status::ok();
    {
      // The plugin lives in this inner block so that its destructor runs, and logs its teardown,
      // before the log is read.
      auto plugin = Plugin::create(*loaded, processor->cid);
      if (!plugin) {
        failure = plugin.status();
      } else if (auto prepared = (*plugin)->prepare({48000.0, 64, kOffline}); !prepared) {
        failure = prepared;
      } else {
        failure = (*plugin)->start();
        EXPECT_FALSE((*plugin)->running());
      }
    }
    // Unset before the first ASSERT that could leave the test, or a failing case would pass its
    // fault on to later tests.
    unsetenv("KELMORA_TEST_MODULE_FAULT");
    ASSERT_FALSE(failure);
    EXPECT_NE(failure.error().find(c.message), std::string::npos) << failure.error();
    const std::string log = moduleLog(module);
    // Calls before the failing step are cut off; from there the log must match to its end, which
    // rules out extra calls too.
    const size_t from = log.find(c.fault);
    ASSERT_NE(from, std::string::npos) << log;
    EXPECT_EQ(log.substr(from), c.log);
    EXPECT_EQ(factoryReferences(module), 1) << "every instance is released";
  }
}

TEST(HostParameterChanges, QueuesKeepPointsSortedAndRespectCapacity)
{
  // Two parameters with up to three points each. Offsets 10, 2, 10 and 6 fill the first queue with
  // 2, 6 and 10, so the point at 8 finds no room.
  ParameterChanges changes(2, 3);
  EXPECT_TRUE(changes.add(5, 10, 0.1));
  EXPECT_TRUE(changes.add(5, 2, 0.2));
  EXPECT_TRUE(changes.add(5, 10, 0.3)); // same offset: replaces
  EXPECT_TRUE(changes.add(5, 6, 0.4));
  EXPECT_FALSE(changes.add(5, 8, 0.5)) << "a full queue refuses points";
  EXPECT_TRUE(changes.add(9, 0, 1.0));
  EXPECT_FALSE(changes.add(11, 0, 1.0)) << "no queue left for a third parameter";

  ASSERT_EQ(changes.getParameterCount(), 2);
  IParamValueQueue *queue = changes.getParameterData(0);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->getParameterId(), 5u);
  ASSERT_EQ(queue->getPointCount(), 3);
  const std::pair<int32, double> expected[] = {{2, 0.2}, {6, 0.4}, {10, 0.3}};
  for (int32 i = 0; i < 3; ++i) {
    int32 offset = -1;
    ParamValue value = -1;
    ASSERT_EQ(queue->getPoint(i, offset, value), kResultOk);
    EXPECT_EQ(offset, expected[i].first);
    EXPECT_DOUBLE_EQ(value, expected[i].second);
  }
  int32 offset = 0;
  ParamValue value = 0;
  EXPECT_NE(queue->getPoint(3, offset, value), kResultOk);
  EXPECT_NE(queue->getPoint(-1, offset, value), kResultOk);
  EXPECT_EQ(changes.getParameterData(2), nullptr);

  // clear() frees the queues for other parameters: 11, refused before, now appears at index 0,
  // where parameter 5 had three points.
  changes.clear();
  EXPECT_EQ(changes.getParameterCount(), 0);
  EXPECT_TRUE(changes.add(11, 0, 1.0));
  EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 1) << "a reused queue starts empty";
}

TEST(HostEventList, HoldsEventsUpToItsCapacity)
{
  EventList events(2);
  Event a = noteOnEvent(0, 0, 60, 1.0f, -1);
  Event b = noteOffEvent(5, 0, 60, 0.0f, -1);
  EXPECT_EQ(events.addEvent(a), kResultOk);
  EXPECT_EQ(events.addEvent(b), kResultOk);
  EXPECT_NE(events.addEvent(a), kResultOk);
  Event out{};
  ASSERT_EQ(events.getEvent(1, out), kResultOk);
  EXPECT_EQ(out.type, Event::kNoteOffEvent);
  EXPECT_EQ(out.sampleOffset, 5);
  EXPECT_NE(events.getEvent(2, out), kResultOk);
}

TEST(HostStrings, ConvertBetweenUtf16AndUtf8)
{
  const struct {
    std::u16string wide;
    std::string narrow;
  } cases[] = {{u"gain", "gain"},
               {u"", ""},
               {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
               {u"\U0001F3B9", "\xf0\x9f\x8e\xb9"}};
  for (const auto &c : cases) {
    EXPECT_EQ(toUtf8(reinterpret_cast<const char16 *>(c.wide.c_str()), 128), c.narrow);
    EXPECT_EQ(toUtf16(c.narrow), c.wide);
  }
  // A lone high surrogate becomes U+FFFD, and the character after it is kept.
  const char16 unpaired[] = {0xD800, u'a', 0};
  // The literal is split because a hex escape takes every hex digit that follows, and the a would
  // be read as part of the last byte.
  EXPECT_EQ(toUtf8(unpaired, 128), "\xef\xbf\xbd"
                                   "a");
  const char16 unterminated[] = {u'a', u'b', u'c'};
  // With no terminator in the array, the limit of 2 is what ends the conversion, before the c.
  EXPECT_EQ(toUtf8(unterminated, 2), "ab");
}

} // namespace
