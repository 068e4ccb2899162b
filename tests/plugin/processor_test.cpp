#include "fuids.hpp"
#include "hostvaluemessage.hpp"
#include "processortest.hpp"

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

std::string ascii(const String128 text)
{
  char buffer[128];
  UString(const_cast<char16 *>(text), 128).toAscii(buffer, 128);
  return buffer;
}

class ProcessorTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(processor->initialize(nullptr), kResultOk); }
  void TearDown() override { processor->terminate(); }

  void startAt(double sampleRate)
  {
    auto setup = setupAt(sampleRate);
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
  }

  tresult run(int32 frames)
  {
    tresult result = processor->process(block.prepare(frames));
    block.changes.clear();
    block.events.clear();
    return result;
  }

  double normalized(ParamID id) { return engine->table.value[id]->getNormalized(); }

  // The sustain pedal's points of the next block: (offset, normalized value).
  void pedal(std::initializer_list<std::pair<int32, double>> points)
  {
    ParamQueue &queue = block.changes.queues[size_t(block.changes.count++)];
    queue.id = PID::sustainPedal;
    queue.count = 0;
    int32 index = 0;
    for (auto [offset, value] : points) queue.addPoint(offset, value, index);
  }
  static constexpr double down = 64.0 / 127.0, up = 63.0 / 127.0; // controller values 64 and 63

  FakeEngine *engine = new FakeEngine;
  IPtr<TestProcessor> processor = owned(new TestProcessor(engine));
  Block block;
};

TEST_F(ProcessorTest, HostSeesOneStereoOutputAndOneEventInput)
{
  EXPECT_EQ(processor->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(processor->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(processor->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(processor->getBusCount(kEvent, kOutput), 0);

  BusInfo info{};
  ASSERT_EQ(processor->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
  EXPECT_EQ(ascii(info.name), "StereoOutput");
  EXPECT_EQ(info.channelCount, 2);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));

  ASSERT_EQ(processor->getBusInfo(kEvent, kInput, 0, info), kResultOk);
  EXPECT_EQ(ascii(info.name), "EventInput");
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_EQ(info.busType, kMain);
  EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));

  EXPECT_NE(processor->getBusInfo(kAudio, kOutput, 1, info), kResultOk);

  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(processor->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
  EXPECT_EQ(arrangement, SpeakerArr::kStereo);
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  EXPECT_EQ(processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultFalse);

  RoutingInfo in{}, out{};
  EXPECT_EQ(processor->getRoutingInfo(in, out), kNotImplemented);
}

TEST_F(ProcessorTest, FixedAnswersToTheHost)
{
  EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(processor->getLatencySamples(), 0u);
  EXPECT_EQ(processor->getTailSamples(), 0u);
  EXPECT_EQ(processor->getProcessContextRequirements(), 1u << 10);
  EXPECT_EQ(processor->receiveText("anything"), kResultOk);

  TUID cid;
  ASSERT_EQ(processor->getControllerClassId(cid), kResultOk);
  EXPECT_EQ(FUID::fromTUID(cid), Synth::ControllerUID);

  for (const FUID &iid : {IAudioProcessor::iid, IComponent::iid, IProcessContextRequirements::iid,
                          IConnectionPoint::iid}) {
    FUnknown *face = nullptr;
    EXPECT_EQ(processor->queryInterface(iid.toTUID(), reinterpret_cast<void **>(&face)), kResultOk);
    ASSERT_NE(face, nullptr);
    face->release();
  }
}

TEST_F(ProcessorTest, SetupAndActivationPrepareTheEngineAtTheHostRate)
{
  // Before any setup the ramp is one sample long.
  EXPECT_EQ(processor->bypassFadeLength, 1);
  EXPECT_EQ(processor->bypassCounter, 0);

  startAt(48000.0);
  EXPECT_EQ(engine->prepared, (std::vector<double>{48000.0, 48000.0}));
  EXPECT_EQ(processor->bypassFadeLength, 1920);
  EXPECT_EQ(processor->bypassCounter, 1920);

  block.playing(true);
  run(16);
  EXPECT_NE(processor->lastTransportState, 0u);
  ASSERT_EQ(processor->setActive(false), kResultOk);
  EXPECT_EQ(engine->resets, 1);
  EXPECT_EQ(processor->lastTransportState, 0u);

  // 0.04 s truncated toward zero.
  auto odd = setupAt(44100.0);
  ASSERT_EQ(processor->setupProcessing(odd), kResultOk);
  EXPECT_EQ(processor->bypassFadeLength, 1764);
  auto low = setupAt(1010.0);
  ASSERT_EQ(processor->setupProcessing(low), kResultOk);
  EXPECT_EQ(processor->bypassFadeLength, 40);

  // A 64-bit setup is refused (after the engine was prepared with it).
  auto wide = setupAt(96000.0, kSample64);
  EXPECT_EQ(processor->setupProcessing(wide), kResultFalse);
  EXPECT_EQ(engine->prepared.back(), 96000.0);
  ASSERT_EQ(processor->setActive(true), kResultOk);
  EXPECT_EQ(engine->prepared.back(), 1010.0); // the last accepted setup
}

TEST_F(ProcessorTest, RatesThatAreNoAudioRateAreRefusedAndTheSetupStays)
{
  startAt(48000.0);
  const size_t prepares = engine->prepared.size();

  // Zero makes every sample NaN; NaN and infinities reach integer
  // conversions; a denormal is zero once the engine holds it in float.
  const double rates[] = {0.0,       -0.0,     -48000.0, std::nan(""), INFINITY,
                          -INFINITY, 4.9e-324, 0.5,      1e300};
  for (double rate : rates) {
    auto broken = setupAt(rate);
    EXPECT_EQ(processor->setupProcessing(broken), kResultFalse) << rate;
    EXPECT_EQ(engine->prepared.size(), prepares) << rate;
    EXPECT_EQ(processor->bypassFadeLength, 1920) << rate;
    EXPECT_EQ(processor->bypassCounter, 1920) << rate;
  }
  ASSERT_EQ(processor->setActive(true), kResultOk);
  EXPECT_EQ(engine->prepared.back(), 48000.0); // the stored setup is the last accepted one

  // The range ends that are still audio rates.
  for (double rate : {1.0, 1e7}) {
    auto edge = setupAt(rate);
    EXPECT_EQ(processor->setupProcessing(edge), kResultOk) << rate;
    EXPECT_EQ(engine->prepared.back(), rate);
  }
}

TEST_F(ProcessorTest, BlockRunsChangesThenUpdateThenNotesThenRender)
{
  startAt(48000.0);
  engine->calls.clear();
  block.changes.add(PID::gain, {0.25});
  block.events.noteOn(3, 7, 60, 0.8f);
  ASSERT_EQ(run(64), kResultOk);

  EXPECT_EQ(engine->calls, (std::vector<std::string>{"updateParameters", "queueNote", "render"}));
  ASSERT_EQ(engine->tableAtUpdate.size(), 1u);
  EXPECT_DOUBLE_EQ(engine->tableAtUpdate[0][PID::gain], 0.25);
  EXPECT_EQ(engine->rendered, (std::vector<uint64_t>{64}));
  EXPECT_EQ(block.left[0], 1.0f);
  EXPECT_EQ(block.right[63], 1.0f);
}

TEST_F(ProcessorTest, OnlyTheLastPointOfEachQueueCounts)
{
  startAt(48000.0);
  const double gainBefore = normalized(PID::gain);
  const double boostBefore = normalized(PID::boost);

  block.changes.add(PID::distance, {0.1, 0.5, 0.9});
  block.changes.add(PID::gain, {}); // no points: no change
  block.changes.add(74, {0.3});     // beyond the table: ignored
  block.changes.add(0xFFFFFFFF, {0.3});
  block.changes.add(PID::boost, {0.7});
  block.changes.missingIndex = 4; // the host's queue for boost is missing
  block.changes.add(PID::pitchBend, {0.0, 1.0});
  ASSERT_EQ(run(32), kResultOk);

  EXPECT_NEAR(normalized(PID::distance), 0.9, 1e-12);
  EXPECT_EQ(normalized(PID::gain), gainBefore);
  EXPECT_EQ(normalized(PID::boost), boostBefore);
  EXPECT_EQ(normalized(PID::pitchBend), 1.0);
  EXPECT_EQ(engine->table.value.size(), 74u);
}

TEST_F(ProcessorTest, TransportStartIsReportedOncePerStart)
{
  startAt(48000.0);
  struct Step {
    const char *what;
    bool hasContext;
    bool playing;
    int startsAfter;
  };
  const Step steps[] = {
    {"stopped", true, false, 0},      {"starts", true, true, 1},
    {"keeps playing", true, true, 1}, {"no context", false, false, 1},
    {"still playing", true, true, 1}, {"stops", true, false, 1},
    {"starts again", true, true, 2},
  };
  for (const Step &step : steps) {
    if (step.hasContext) {
      block.playing(step.playing);
    } else {
      block.data.processContext = nullptr;
    }
    run(16);
    EXPECT_EQ(engine->transportStarts, step.startsAfter) << step.what;
  }

  // Deactivation forgets the transport, so the next playing block is a start.
  processor->setActive(false);
  processor->setActive(true);
  block.playing(true);
  run(16);
  EXPECT_EQ(engine->transportStarts, 3);
}

TEST_F(ProcessorTest, TempoComesFromTheContextAndIsKeptWithoutOne)
{
  startAt(48000.0);
  run(16);
  block.playing(false, 97.5);
  run(16);
  block.data.processContext = nullptr;
  run(16);
  EXPECT_EQ(engine->tempos, (std::vector<float>{120.0f, 97.5f, 97.5f}));
}

TEST_F(ProcessorTest, BlocksWithoutUsableOutputTakeParametersButNoNotesOrAudio)
{
  startAt(48000.0);
  struct Case {
    const char *what;
    int32 frames;
    int32 numOutputs;
    int32 channels;
    int32 sampleSize;
  };
  const Case cases[] = {
    {"zero samples", 0, 1, 2, kSample32},   {"negative samples", -5, 1, 2, kSample32},
    {"no output bus", 64, 0, 2, kSample32}, {"mono output", 64, 1, 1, kSample32},
    {"six channels", 64, 1, 6, kSample32},  {"64-bit samples", 64, 1, 2, kSample64},
  };
  double value = 0.1;
  for (const Case &c : cases) {
    engine->calls.clear();
    block.changes.add(PID::exciterGain, {value});
    block.events.noteOn(0, 1, 60, 1.0f);
    block.data.numOutputs = c.numOutputs;
    block.bus.numChannels = c.channels;
    block.data.symbolicSampleSize = c.sampleSize;

    EXPECT_EQ(run(c.frames), kResultOk) << c.what;
    EXPECT_EQ(engine->calls, std::vector<std::string>{"updateParameters"}) << c.what;
    EXPECT_NEAR(normalized(PID::exciterGain), value, 1e-12) << c.what;
    EXPECT_EQ(block.left[0], -7.0f) << c.what;
    EXPECT_EQ(block.right[0], -7.0f) << c.what;
    value += 0.1;
  }
  block.data.numOutputs = 1;
  block.bus.numChannels = 2;
  block.data.symbolicSampleSize = kSample32;

  // A host that passes no channel buffers gets no audio rather than a crash.
  block.bus.channelBuffers32 = nullptr;
  EXPECT_EQ(run(64), kResultOk);
  EXPECT_EQ(engine->rendered.size(), 0u);
}

TEST_F(ProcessorTest, NoteEventsFollowTheNoteIdRule)
{
  startAt(48000.0);
  block.events.noteOn(0, -1, 60, 0.5f, 25.0f);
  block.events.noteOff(10, -1, 60);
  block.events.noteOn(11, 42, 64, 0.75f, -12.5f);
  block.events.noteOff(12, 42, 64, 0.9f);
  Event other{};
  other.type = Event::kPolyPressureEvent;
  block.events.addEvent(other);
  block.events.noteOn(13, 5, 67, 1.0f);
  block.events.failingIndex = 5; // this fetch fails: the event is skipped
  block.events.noteOn(-3, 6, 69, 1.0f);
  ASSERT_EQ(run(64), kResultOk);

  const std::vector<QueuedNote> expected = {
    {true, 0, 60, 60, 25.0f, 0.5f},    {false, 10, 60, 0, 0.0f, 0.0f},
    {true, 11, 42, 64, -12.5f, 0.75f}, {false, 12, 42, 0, 0.0f, 0.0f},
    {true, 0, 6, 69, 0.0f, 1.0f}, // a negative offset plays at the block's start
  };
  EXPECT_EQ(engine->notes, expected);
}

// While the pedal is down note-offs wait; when it comes up they are sent at
// its frame, before the notes of that frame.
TEST_F(ProcessorTest, TheSustainPedalHoldsNoteOffsUntilItComesUp)
{
  startAt(48000.0);
  block.events.noteOn(0, -1, 60, 0.5f);
  block.events.noteOn(0, 7, 64, 0.5f);
  pedal({{5, down}, {20, up}});
  block.events.noteOff(10, -1, 60);
  block.events.noteOff(12, 7, 64);
  block.events.noteOn(20, -1, 67, 0.5f);
  run(64);
  block.events.noteOff(3, -1, 67); // the pedal is up: at once
  run(64);

  const std::vector<QueuedNote> expected = {
    {true, 0, 60, 60, 0.0f, 0.5f}, {true, 0, 7, 64, 0.0f, 0.5f},   {false, 20, 60, 0, 0.0f, 0.0f},
    {false, 20, 7, 0, 0.0f, 0.0f}, {true, 20, 67, 67, 0.0f, 0.5f}, {false, 3, 67, 0, 0.0f, 0.0f},
  };
  EXPECT_EQ(engine->notes, expected);
}

TEST_F(ProcessorTest, ANoteStruckAgainWhileHeldIsHeldOnlyByItsNextNoteOff)
{
  startAt(48000.0);
  pedal({{0, 1.0}, {10, 0.0}});
  block.events.noteOn(1, -1, 60, 0.5f);
  block.events.noteOff(2, -1, 60);
  block.events.noteOn(3, -1, 60, 0.5f); // retriggers; its key is down again
  run(64);
  pedal({{0, 1.0}, {10, 0.0}});
  block.events.noteOn(1, -1, 62, 0.5f);
  block.events.noteOff(2, -1, 62);
  block.events.noteOn(3, -1, 62, 0.5f);
  block.events.noteOff(5, -1, 62); // held again, released once
  run(64);

  std::vector<std::pair<uint32_t, int32_t>> noteOffs;
  for (const auto &n : engine->notes)
    if (!n.isNoteOn) noteOffs.emplace_back(n.frame, n.noteId);
  EXPECT_EQ(noteOffs, (std::vector<std::pair<uint32_t, int32_t>>{{10, 62}}));
  EXPECT_EQ(engine->notes.size(), 5u) << "four note-ons";
}

// Bypass and a restored state let go of what the pedal holds, at the start
// of the block; deactivation frees every voice, so nothing is held after.
TEST_F(ProcessorTest, BypassARestoredStateAndDeactivationLetGoOfHeldNotes)
{
  startAt(48000.0);
  auto holdNote = [&](int32 id) {
    pedal({{0, 1.0}});
    block.events.noteOn(0, id, 60, 0.5f);
    block.events.noteOff(1, id, 60);
    run(16);
    engine->notes.clear();
  };
  const QueuedNote released = {false, 0, 1, 0, 0.0f, 0.0f};

  holdNote(1);
  block.changes.add(PID::bypass, {1.0});
  run(16);
  EXPECT_EQ(engine->notes, std::vector<QueuedNote>{released}) << "bypass";
  block.changes.add(PID::bypass, {0.0});
  run(16);

  holdNote(1);
  StreamOf state(defaultState());
  ASSERT_EQ(processor->setState(&state), kResultOk);
  run(16);
  EXPECT_EQ(engine->notes, std::vector<QueuedNote>{released}) << "restored state";

  holdNote(1);
  ASSERT_EQ(processor->setActive(false), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);
  pedal({{0, 0.0}});
  run(16);
  EXPECT_TRUE(engine->notes.empty()) << "deactivation";
}

// More held notes than the pedal has room for: the oldest is let go first,
// at the frame of the note-off that needs its place.
TEST_F(ProcessorTest, APedalFullOfHeldNotesLetsTheOldestGo)
{
  startAt(48000.0);
  pedal({{0, 1.0}});
  run(16);
  const int32 held = int32(Synth::SustainPedal::capacity);
  for (int32 id = 0; id <= held; ++id) {
    block.events.noteOff(id % 32, id, 60);
    if (id % 32 == 31 || id == held) run(64);
  }
  EXPECT_EQ(engine->notes,
            (std::vector<QueuedNote>{{false, uint32_t(held % 32), 0, 0, 0.0f, 0.0f}}));
}

// A host that sends `count` note-ons and as many note-offs, all at one offset.
class FloodOfNotes : public IEventList {
public:
  TESTHOST_NO_REFCOUNT
  explicit FloodOfNotes(int32 count) : count(count) {}
  int32 PLUGIN_API getEventCount() override { return 2 * count; }
  tresult PLUGIN_API getEvent(int32 index, Event &e) override
  {
    e = Event{};
    e.sampleOffset = 100;
    e.type = index < count ? Event::kNoteOnEvent : Event::kNoteOffEvent;
    e.noteOn.noteId = index % count;
    e.noteOn.pitch = int16(index % 128);
    e.noteOn.velocity = 1.0f;
    return kResultOk;
  }
  tresult PLUGIN_API addEvent(Event &) override { return kResultFalse; }
  int32 count;
};

TEST_F(ProcessorTest, EveryEventPlaysInsideTheBlockThatCarriesIt)
{
  startAt(48000.0);
  block.events.noteOn(64, 1, 60, 1.0f);
  block.events.noteOff(5000, 1, 60);
  block.events.noteOn(63, 2, 62, 1.0f);
  ASSERT_EQ(run(64), kResultOk);
  std::vector<uint32_t> frames;
  for (const auto &n : engine->notes) frames.push_back(n.frame);
  EXPECT_EQ(frames, (std::vector<uint32_t>{63, 63, 63})) << "at or past the end: the last frame";
}

TEST_F(ProcessorTest, WhileBypassedSilentNoteOnsAreDroppedAndNoteOffsWaitForTheNextBlock)
{
  startAt(48000.0);
  block.changes.add(PID::bypass, {1.0});
  for (int b = 0; b < 4; ++b) run(512); // faded out
  ASSERT_EQ(processor->bypassCounter, 0);
  engine->notes.clear();
  block.events.noteOn(10, 1, 60, 1.0f);
  block.events.noteOff(20, 2, 62);
  run(512);
  const std::vector<QueuedNote> expected = {{false, 0, 2, 0, 0.0f, 0.0f}};
  EXPECT_EQ(engine->notes, expected);

  // However long the bypass, what waits for the engine stays bounded.
  FloodOfNotes flood(100000);
  block.data.inputEvents = &flood;
  for (int b = 0; b < 3; ++b) run(512);
  EXPECT_EQ(engine->notes.size(), 1024u) << "note-offs waiting in all";
}

TEST_F(ProcessorTest, ABlockPassesAtMostAThousandNoteOnsAndAsManyNoteOffs)
{
  startAt(48000.0);
  FloodOfNotes flood(100000);
  block.data.inputEvents = &flood;
  ASSERT_EQ(run(512), kResultOk);
  size_t noteOns = 0, noteOffs = 0;
  for (const auto &n : engine->notes) (n.isNoteOn ? noteOns : noteOffs) += 1;
  EXPECT_EQ(noteOns, 1024u);
  EXPECT_EQ(noteOffs, 1024u);
  EXPECT_EQ(engine->notes[1023].noteId, 1023) << "the first ones in the block's order";

  // Hundreds are passed as they are.
  engine->notes.clear();
  FloodOfNotes chords(500);
  block.data.inputEvents = &chords;
  run(512);
  EXPECT_EQ(engine->notes.size(), 1000u);
}

// Gains of a ramp, sample by sample: the counter moves before each gain.
std::vector<float> rampGains(int64_t from, int step, int64_t count, int64_t length)
{
  std::vector<float> gains;
  int64_t counter = from;
  for (int64_t i = 0; i < count; ++i) {
    counter = std::clamp<int64_t>(counter + step, 0, length);
    gains.push_back(float(counter) / float(length));
  }
  return gains;
}

TEST_F(ProcessorTest, BypassFadesOutOver1920SamplesAtThe48kHzRateThenStopsRendering)
{
  startAt(48000.0);
  run(512); // fully on

  std::vector<float> left, right;
  block.changes.add(PID::bypass, {1.0});
  for (int b = 0; b < 4; ++b) { // 2048 samples, the ramp ends inside the fourth block
    run(512);
    left.insert(left.end(), block.left.begin(), block.left.begin() + 512);
    right.insert(right.end(), block.right.begin(), block.right.begin() + 512);
  }
  EXPECT_EQ(engine->rendered.size(), 5u);
  std::vector<float> expected = rampGains(1920, -1, 2048, 1920);
  EXPECT_EQ(left, expected);
  EXPECT_EQ(right, expected);
  EXPECT_EQ(left[0], 1919.0f / 1920.0f);
  EXPECT_EQ(left[1919], 0.0f);

  run(512);
  EXPECT_EQ(engine->rendered.size(), 5u) << "a bypassed, faded-out engine is not rendered";
  EXPECT_EQ(block.left[0], 0.0f);
  EXPECT_EQ(block.right[511], 0.0f);

  // Switching it off renders at once and raises the gain over 1920 samples.
  left.clear();
  block.changes.add(PID::bypass, {0.0});
  for (int b = 0; b < 5; ++b) {
    run(512);
    left.insert(left.end(), block.left.begin(), block.left.begin() + 512);
  }
  EXPECT_EQ(engine->rendered.size(), 10u);
  EXPECT_EQ(left, rampGains(0, +1, 2560, 1920));
  EXPECT_EQ(left[0], 1.0f / 1920.0f);
  EXPECT_EQ(left[1919], 1.0f);
}

TEST_F(ProcessorTest, BypassBeforeAnySetupActsWithinOneSample)
{
  block.changes.add(PID::bypass, {1.0});
  run(8);
  EXPECT_EQ(engine->rendered.size(), 0u);
  EXPECT_EQ(block.left[0], 0.0f);

  block.changes.add(PID::bypass, {0.0});
  run(8);
  EXPECT_EQ(engine->rendered.size(), 1u);
  EXPECT_EQ(block.left[0], 1.0f);
  EXPECT_EQ(block.right[7], 1.0f);
}

TEST_F(ProcessorTest, NewProcessorSavesTheDefault516ByteState)
{
  MemoryStream stream;
  ASSERT_EQ(processor->getState(&stream), kResultOk);
  EXPECT_EQ(bytesOf(stream), defaultState());
  EXPECT_EQ(bytesOf(stream).size(), 516u);
  EXPECT_EQ(processor->getState(nullptr), kResultFalse);
}

TEST_F(ProcessorTest, RestoredStateIsInEffectFromTheNextBlockAndIsSavedBack)
{
  startAt(48000.0);
  auto saved = stateBlock([](Synth::GlobalParameter &t) {
    t.value[PID::gain]->setFromNormalized(0.125);
    t.value[PID::nVoice]->setFromInt(3);
    t.value[PID::bypass]->setFromInt(1);
  });
  StreamOf stream(saved);
  ASSERT_EQ(processor->setState(&stream), kResultOk);

  // Saved back before the audio thread has seen it.
  MemoryStream before;
  ASSERT_EQ(processor->getState(&before), kResultOk);
  EXPECT_TRUE(sameState(bytesOf(before), saved));

  run(16);
  ASSERT_EQ(engine->tableAtUpdate.size(), 1u);
  EXPECT_DOUBLE_EQ(engine->tableAtUpdate[0][PID::gain], 0.125);
  EXPECT_EQ(engine->table.value[PID::nVoice]->getInt(), 3u);
  EXPECT_EQ(engine->table.value[PID::bypass]->getInt(), 1u);

  // Automation after the restore is what a later save holds.
  block.changes.add(PID::gain, {0.75});
  run(16);
  MemoryStream after;
  ASSERT_EQ(processor->getState(&after), kResultOk);
  EXPECT_TRUE(sameState(bytesOf(after), stateBlock([](Synth::GlobalParameter &t) {
                          t.value[PID::gain]->setFromNormalized(0.75);
                          t.value[PID::nVoice]->setFromInt(3);
                          t.value[PID::bypass]->setFromInt(1);
                        })));
}

// A project saved and reopened many times stays the project that was saved:
// the state saved after restoring a saved state is the same bytes, for
// states with every value anywhere in its range.
TEST_F(ProcessorTest, SavedStateIsAFixedPointOfRestoreAndSave)
{
  startAt(48000.0);
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> anywhere(0.0, 1.0);
  auto saveAfterRestoring = [&](const std::vector<uint8_t> &state) {
    StreamOf in(state);
    EXPECT_EQ(processor->setState(&in), kResultOk);
    run(16); // through the audio thread's table and back
    MemoryStream out;
    EXPECT_EQ(processor->getState(&out), kResultOk);
    return bytesOf(out);
  };

  for (int n = 0; n < 200; ++n) {
    // Values given in their own units, as an editor or a script sets them:
    // the state holds reverseMap of each.
    const auto state = stateBlock([&](Synth::GlobalParameter &t) {
      for (auto &v : t.value) {
        v->setFromNormalized(anywhere(random));
        v->setFromFloat(v->getFloat());
      }
    });
    const auto saved = saveAfterRestoring(state);
    ASSERT_EQ(saveAfterRestoring(saved), saved) << "state " << n;
  }
}

// A value the host sets through the controller reaches the processor twice:
// at once as the controller's message, for the state, and with a later block
// as a parameter change, for the sound. The state holds the message's value
// until a change of that parameter has been processed; the sound follows
// only the blocks, in their order.
TEST_F(ProcessorTest, AHostValueIsSavedUntilABlockBringsAChangeOfIt)
{
  startAt(48000.0);
  auto tell = [&](int64 id, double value) {
    auto message = owned(new HostMessage);
    message->setMessageID(Synth::HostValueMessage::id);
    message->getAttributes()->setInt(Synth::HostValueMessage::parameterAttribute, id);
    message->getAttributes()->setFloat(Synth::HostValueMessage::valueAttribute, value);
    return processor->notify(message);
  };
  auto savedGain = [&] {
    MemoryStream out;
    EXPECT_EQ(processor->getState(&out), kResultOk);
    return decodeState(bytesOf(out))[PID::gain];
  };

  ASSERT_EQ(tell(PID::gain, 0.3), kResultOk);
  EXPECT_EQ(savedGain(), 0.3);
  run(16); // a block without the change: the host has not sent it yet
  EXPECT_EQ(savedGain(), 0.3);
  EXPECT_EQ(normalized(PID::gain), 0.5) << "the sound waits for the block";

  block.changes.add(PID::gain, {0.3, 0.7});
  run(16);
  EXPECT_EQ(normalized(PID::gain), 0.7);
  EXPECT_EQ(savedGain(), 0.7);

  // A value the host set after the block's change was taken is held again;
  // a restored state replaces it.
  ASSERT_EQ(tell(PID::gain, 0.1), kResultOk);
  EXPECT_EQ(savedGain(), 0.1);
  StreamOf restored(defaultState());
  ASSERT_EQ(processor->setState(&restored), kResultOk);
  EXPECT_EQ(savedGain(), 0.5);

  EXPECT_EQ(tell(PID::ID_ENUM_LENGTH, 0.2), kInvalidArgument);
  EXPECT_EQ(tell(-1, 0.2), kInvalidArgument);
  EXPECT_EQ(processor->notify(nullptr), kInvalidArgument);
}

TEST_F(ProcessorTest, ShortStateLoadsNothingAndFails)
{
  startAt(48000.0);
  block.changes.add(PID::pitchBend, {0.9});
  run(16);

  auto saved = stateBlock([](Synth::GlobalParameter &t) {
    t.value[PID::octave]->setFromInt(3);
    t.value[PID::pitchBend]->setFromNormalized(0.1);
  });
  saved.pop_back(); // 515 bytes: "pitchBend" cannot be read
  StreamOf stream(saved);
  testing::internal::CaptureStderr();
  EXPECT_EQ(processor->setState(&stream), kResultFalse);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nothing was loaded"), std::string::npos);
  EXPECT_EQ(processor->setState(nullptr), kResultFalse);

  run(16);
  EXPECT_EQ(engine->table.value[PID::octave]->getInt(), 12u) << "read before the cut";
  EXPECT_NEAR(normalized(PID::pitchBend), 0.9, 1e-12);
}

TEST_F(ProcessorTest, ACutStateAfterAWholeOneBeforeTheNextBlockLeavesTheWholeOne)
{
  startAt(48000.0);
  StreamOf first(stateBlock([](Synth::GlobalParameter &t) {
    t.value[PID::octave]->setFromInt(2);
    t.value[PID::pitchBend]->setFromNormalized(0.8);
    t.value[PID::frequency0]->setFromNormalized(0.3);
  }));
  ASSERT_EQ(processor->setState(&first), kResultOk);

  auto second = stateBlock([](Synth::GlobalParameter &t) { t.value[PID::octave]->setFromInt(9); });
  second.resize(100); // ids 0..30 readable, then cut
  StreamOf shortSecond(second);
  EXPECT_EQ(processor->setState(&shortSecond), kResultFalse);

  run(16);
  EXPECT_NEAR(normalized(PID::frequency0), 0.3, 1e-12) << "nothing taken from the cut state";
  EXPECT_EQ(engine->table.value[PID::octave]->getInt(), 2u) << "beyond the short read";
  EXPECT_NEAR(normalized(PID::pitchBend), 0.8, 1e-12);
  EXPECT_EQ(engine->tableAtUpdate.size(), 1u);
}

} // namespace
