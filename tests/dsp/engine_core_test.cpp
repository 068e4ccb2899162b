// Note handling, voice choice, stealing, unison and the voice lifecycle,
// read from the engine's own state.
#include "engineprobe.hpp"
#include "parameter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace DspTest;
namespace ID = Steinberg::Synth::ParameterID;

namespace {

// Each test gets a fresh engine on the vector path. A test stores its raw parameters with set(),
// calls start(), then sends notes and renders; a parameter changed later waits for the next
// updateParameters().
struct EngineFixture : ::testing::Test {
  std::unique_ptr<Engine> engine{new Engine(EngineMode::vector)};
  std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);

  // Raw counts are one less than what they stand for: nVoice 3 gives four voices, nUnison 0 gives
  // one copy per note.
  void set(uint32_t id, double raw) { engine->parameters().value[id]->setFromFloat(raw); }
  void start(double fs = 48000.0)
  {
    engine->prepare(fs);
    engine->updateParameters();
  }
  void render(uint32_t frames)
  {
    // A failed ASSERT returns from this helper alone, so the calling test goes on, but nothing is
    // written past the buffers.
    ASSERT_LE(frames, left.size());
    engine->render(frames, left.data(), right.data());
  }
  // Blocks of `block` frames with the per-block update, as the processor does.
  void play(uint32_t frames, uint32_t block = 64)
  {
    while (frames > 0) {
      const uint32_t n = frames < block ? frames : block;
      engine->updateParameters();
      // Each block starts at the front of left and right again, so after play() the front holds
      // the last block and not the whole run.
      render(n);
      frames -= n;
    }
  }
  EngineProbe probe() const { return EngineProbe{*engine}; }
  // Returns the lowest matching voice, or nVoice when none sounds, so callers check v < nVoice
  // before they use it as an index. Free voices are passed over, so an id left in one does not
  // count.
  unsigned voiceWithId(int32_t id) const
  {
    for (unsigned v = 0; v < nVoice; ++v)
      if (probe().voiceState(v) != voiceFree && probe().noteId(v) == id) return v;
    return nVoice;
  }
  // Per-voice state lies in arrays of nLane entries, one lane per voice; the array passed in has
  // to come from group(voice) or setUp(voice) of the same voice.
  template<typename T> T &field(T (&array)[nLane], unsigned voice) { return array[voice % nLane]; }
  const VoiceGroup &group(unsigned voice) const { return probe().group(voice); }
  // A voice's group, to write the state a case starts from.
  VoiceGroup &setUp(unsigned voice) { return EngineProbe::setUpGroup(*engine, voice); }
};

} // namespace

TEST_F(EngineFixture, TransitionBufferLengthFollowsTheSampleRate)
{
  // The lengths are 5 ms in whole frames plus one: 0.005 * 44100 = 220.5 gives 220 + 1, and 0.005
  // * 48000 = 240 gives 240 + 1.
  for (auto [fs, length] : {std::pair{44100.0, 221u}, {48000.0, 241u}, {96000.0, 481u}}) {
    engine->prepare(fs);
    EXPECT_EQ(probe().transition().length, length) << fs;
    EXPECT_FALSE(probe().transition().active);
  }
}

TEST_F(EngineFixture, StringsAreTunedFromTheFrequencyTable)
{
  start();
  engine->noteOn(1, 69, 0.0f, 1.0f);
  const unsigned v = voiceWithId(1);
  ASSERT_LT(v, nVoice);
  EXPECT_EQ(group(v).strings.whole[0][v % nLane], 960); // 100 Hz: 2 * 48000 / 100 half-samples
  EXPECT_EQ(group(v).strings.fraction[0][v % nLane], 0.0f);
  // 96000 / 560 is about 171.4, so the whole part is 171. The note's pitch does not enter here:
  // 440 Hz shows up in the exciter's phase increment below.
  EXPECT_EQ(group(v).strings.whole[23][v % nLane], int32_t(96000.0f / 560.0f));
  EXPECT_FLOAT_EQ(field(group(v).exciter.phaseIncrement, v), 440.0f / 48000.0f);
  EXPECT_EQ(field(group(v).compressor.holdSamples, v),
            4799); // "compressorTime" lies a hair under 0.1
}

TEST_F(EngineFixture, SingleNoteDrawsNoUnisonNumbers)
{
  set(ID::nUnison, 0);
  start();
  const uint32_t before = probe().unisonRandom().state;
  engine->noteOn(1, 60, 0.0f, 0.5f);
  const unsigned v = voiceWithId(1);
  ASSERT_LT(v, nVoice);
  // An unchanged state proves that no number was drawn, so single notes leave the random sequence
  // of later unison notes as it was.
  EXPECT_EQ(probe().unisonRandom().state, before);
  EXPECT_EQ(field(group(v).output.pan, v), 0.5f);
  EXPECT_FLOAT_EQ(field(group(v).velocityGain, v), std::pow(10.0f, -0.75f)); // -15 dB
}

TEST_F(EngineFixture, UnisonCopiesSpreadPanAndDetune)
{
  set(ID::nUnison, 1);
  set(ID::unisonSpread, 0.5);
  start();
  engine->noteOn(7, 69, 0.0f, 1.0f);
  std::vector<unsigned> copies;
  for (unsigned v = 0; v < nVoice; ++v)
    if (probe().voiceState(v) == voiceHeld) copies.push_back(v);
  ASSERT_EQ(copies.size(), 2u);
  // A spread of 0.5 around the centre pan 0.5 puts the two copies at 0.5 - 0.25 and 0.5 + 0.25.
  EXPECT_EQ(field(group(copies[0]).output.pan, copies[0]), 0.25f);
  EXPECT_EQ(field(group(copies[1]).output.pan, copies[1]), 0.75f);
  // The first copy keeps the exact pitch; the detune raises the second.
  EXPECT_EQ(field(group(copies[0]).exciter.phaseIncrement, copies[0]), 440.0f / 48000.0f);
  EXPECT_GT(field(group(copies[1]).exciter.phaseIncrement, copies[1]), 440.0f / 48000.0f);

  // Replaying after the voices are free reuses the first and takes the next.
  engine->noteOff(7);
  engine->reset();
  engine->noteOn(7, 69, 0.0f, 1.0f);
  EXPECT_EQ(probe().voiceState(0), voiceHeld);
  EXPECT_EQ(probe().voiceState(1), voiceHeld);
}

TEST_F(EngineFixture, ANoteIdStillSoundingRetriggersItsOwnVoice)
{
  set(ID::nUnison, 0);
  start();
  for (int32_t id = 1; id <= 3; ++id) engine->noteOn(id, int16_t(59 + id), 0.0f, 1.0f);
  engine->noteOff(3);
  play(64);
  const unsigned released = voiceWithId(3);
  // Three single-copy notes fill voices 0, 1 and 2 in order, so id 3 sits in voice 2 and voice 3
  // is the first free one.
  ASSERT_EQ(released, 2u);
  ASSERT_EQ(probe().voiceState(released), voiceReleased);

  // The released voice carrying id 3 comes before the free voices after it.
  engine->noteOn(3, 70, 0.0f, 1.0f);
  EXPECT_EQ(voiceWithId(3), released);
  EXPECT_EQ(probe().voiceState(released), voiceHeld);
  EXPECT_EQ(probe().voiceState(3), voiceFree);
}

// Raw 2 and 7 mean three voices and eight copies, so five copies have no voice of their own.
TEST_F(EngineFixture, MoreCopiesThanVoicesSoundOnlyTheVoices)
{
  set(ID::nVoice, 2);
  set(ID::nUnison, 7);
  start();
  engine->noteOn(3, 60, 0.0f, 1.0f);
  unsigned sounding = 0;
  for (unsigned v = 0; v < nVoice; ++v) sounding += probe().voiceState(v) != voiceFree;
  EXPECT_EQ(sounding, 3u);
}

// Stages and levels are written over voices 0 to 3 before the new note arrives. The stolen voices
// must be listed in ascending order, because the test collects them that way.
struct StealCase {
  const char *name;
  int32_t stages[4];
  float levels[4];
  uint32_t nUnison;
  std::vector<unsigned> stolen;
};

TEST_F(EngineFixture, StealingFollowsTheInsertionProcedure)
{
  const StealCase cases[] = {
    {"all past attack: the quietest",
     {stageDecay, stageDecay, stageDecay, stageDecay},
     {0.5f, 0.2f, 0.9f, 0.4f},
     0,
     {1}},
    {"all in attack: voice 0",
     {stageAttack, stageAttack, stageAttack, stageAttack},
     {0.5f, 0.2f, 0.9f, 0.4f},
     0,
     {0}},
    {"two copies: the two quietest",
     {stageDecay, stageRelease, stageDecay, stageDecay},
     {0.5f, 0.2f, 0.9f, 0.4f},
     1,
     {1, 3}},
    // A voice in its attack never moves; quieter voices past their attack
    // cannot pass it when it comes first.
    {"attack first holds quieter voices back",
     {stageAttack, stageDecay, stageDecay, stageDecay},
     {0.1f, 0.5f, 0.3f, 0.4f},
     0,
     {0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so that no voice, level or parameter carries over from the one
    // before.
    engine.reset(new Engine(EngineMode::vector));
    set(ID::nVoice, 3);
    start();
    // These notes still use the default unison count; the case's own count is set after the voice
    // states are written. No frame is rendered from here to the last note, so the written levels
    // stand when the engine chooses.
    for (int32_t id = 0; id < 4; ++id) engine->noteOn(id, int16_t(60 + id), 0.0f, 1.0f);
    for (unsigned v = 0; v < 4; ++v) {
      field(setUp(v).envelope.stage, v) = c.stages[v];
      field(setUp(v).level, v) = c.levels[v];
    }
    set(ID::nUnison, c.nUnison);
    engine->updateParameters();             // the engine reads a changed table at the next update
    EngineProbe::forgetTransition(*engine); // the set-up notes stole already
    engine->noteOn(99, 80, 0.0f, 1.0f);
    // Ids are read voice by voice because voiceWithId() would report just the first copy.
    std::vector<unsigned> taken;
    for (unsigned v = 0; v < 4; ++v)
      if (field(group(v).noteId, v) == 99) taken.push_back(v);
    EXPECT_EQ(taken, c.stolen);
    EXPECT_TRUE(probe().transition().active);
  }
}

TEST_F(EngineFixture, NoteOnAndOffAtTheSameFrameReleaseBeforeRendering)
{
  start();
  // Both events share frame 5, so their queue order matters: a release handled first would find no
  // voice and leave the note held. Six frames are the shortest render that reaches frame 5.
  engine->queueNote(true, 5, 1, 60, 0.0f, 1.0f);
  engine->queueNote(false, 5, 1, 0, 0.0f, 0.0f);
  render(6);
  const unsigned v = voiceWithId(1);
  ASSERT_LT(v, nVoice);
  EXPECT_EQ(probe().voiceState(v), voiceReleased);
  EXPECT_NE(probe().envelopeStage(v), stageAttack);
}

TEST_F(EngineFixture, EventsPastTheBlockStayQueued)
{
  start();
  engine->queueNote(true, 100, 1, 60, 0.0f, 1.0f);
  play(64);
  EXPECT_EQ(voiceWithId(1), nVoice);
  EXPECT_EQ(probe().noteQueueSize(), 1u);
  engine->updateParameters();
  render(1000);
  EXPECT_LT(voiceWithId(1), nVoice);
  EXPECT_EQ(probe().noteQueueSize(), 0u);
  // The event's frame counts from the start of whichever block is rendered: the 64 frames already
  // played are not taken off, so the note still starts at 100 and not at 36.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(left[i], 0.0f) << i;
  float peak = 0.0f;
  for (int i = 100; i < 1000; ++i) peak = std::max(peak, std::fabs(left[i]));
  EXPECT_GT(peak, 0.0f);
}

TEST_F(EngineFixture, NoEventIsDroppedHoweverManyWait)
{
  // A host that dates events past its blocks leaves them waiting; far more
  // of them than the queue has room for at first must not push out new notes.
  start();
  for (int32_t id = 100; id < 3100; ++id) engine->queueNote(false, 4000, id, 0, 0.0f, 0.0f);
  engine->queueNote(true, 10, 1, 60, 0.0f, 1.0f);
  play(64);
  EXPECT_LT(voiceWithId(1), nVoice);
  // The note-on was queued last but is due first, at frame 10; it alone leaves the queue, and the
  // 3000 releases remain.
  EXPECT_EQ(probe().noteQueueSize(), 3000u);
  engine->updateParameters();
  // Frame 4000 is the 4001st frame, so this is the shortest render that takes the waiting
  // releases.
  render(4001);
  EXPECT_EQ(probe().noteQueueSize(), 0u);
}

TEST_F(EngineFixture, StealTailsAreBounded)
{
  // Each steal renders 5 ms of the stolen voice. On the vector path no more
  // tails play at once than there are tail lanes; one at a time a block
  // renders only the first maxTailsPerBlock of them. Hundreds keep all.
  struct Case {
    EngineMode mode;
    uint32_t bound;
  };
  for (const Case c :
       {Case{EngineMode::vector, tailLanes}, Case{EngineMode::laneAtATime, maxTailsPerBlock}}) {
    engine.reset(new Engine(c.mode));
    set(ID::nVoice, 15);
    set(ID::nUnison, 0);
    for (uint32_t notes : {60u, 200u, 2000u}) {
      // Starting again has to leave the voices free, since the expected count below assumes that
      // the first nVoice notes steal nothing.
      start();
      for (uint32_t id = 0; id < notes; ++id)
        engine->queueNote(true, 10, int32_t(id), 60, 0.0f, 1.0f);
      render(64);
      // With 16 voices, 60 notes in one block make 44 steals; the count is that number or the
      // mode's bound, whichever is smaller.
      EXPECT_EQ(probe().tailsThisBlock(), std::min(notes - nVoice, c.bound)) << notes;
      EXPECT_EQ(probe().noteQueueSize(), 0u);
      render(64);
      EXPECT_EQ(probe().tailsThisBlock(), 0u) << "the count starts again with each block";
    }
  }
}

TEST_F(EngineFixture, VelocityZeroOccupiesAVoiceSilently)
{
  start();
  engine->noteOn(1, 60, 0.0f, 0.0f);
  const unsigned v = voiceWithId(1);
  ASSERT_LT(v, nVoice);
  const float before = field(group(v).envelope.value, v);
  play(2048);
  for (float x : left) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(probe().voiceState(v), voiceHeld);
  // A moving envelope shows that the silent voice runs through its stages like any other instead
  // of being skipped.
  EXPECT_NE(field(group(v).envelope.value, v), before);
}

// With zero sustain and a 1 ms decay the envelope has long sunk by the end of this half second,
// yet the voice must stay in its decay stage until a note-off.
TEST_F(EngineFixture, HeldNoteNeverFreesItself)
{
  set(ID::lowpassS, 0.0);
  set(ID::lowpassD, 0.001);
  start();
  engine->noteOn(1, 48, 0.0f, 1.0f);
  const unsigned v = voiceWithId(1);
  play(24000);
  EXPECT_EQ(probe().voiceState(v), voiceHeld);
  EXPECT_EQ(probe().envelopeStage(v), stageDecay);
}

TEST_F(EngineFixture, ReleaseRunsThroughTailAndFadeToFree)
{
  set(ID::lowpassR, 0.001);
  start();
  engine->noteOn(1, 60, 0.0f, 1.0f);
  const unsigned v = voiceWithId(1);
  play(256);
  engine->noteOff(1);
  EXPECT_EQ(probe().voiceState(v), voiceReleased);
  EXPECT_EQ(probe().envelopeStage(v), stageRelease);

  std::vector<int32_t> stages;
  std::vector<int> lengths;
  int frames = 0;
  while (probe().voiceState(v) != voiceFree && frames < 48000) {
    engine->updateParameters();
    render(1);
    ++frames;
    // A freed voice is recorded as -1, so the frame that frees it opens a new run instead of
    // adding to the fade's. That is why the fade's length needs one added back below.
    const int32_t s = probe().voiceState(v) == voiceFree ? -1 : probe().envelopeStage(v);
    if (stages.empty() || stages.back() != s) {
      stages.push_back(s);
      lengths.push_back(0);
    }
    ++lengths.back();
  }
  ASSERT_EQ(stages, (std::vector<int32_t>{stageRelease, stageTail, stageDone, -1}));
  EXPECT_EQ(lengths[1], 480);     // the linear tail, 10 ms
  EXPECT_EQ(lengths[2] + 1, 480); // the fade, 10 ms; its last frame frees the voice
}

TEST_F(EngineFixture, AttackEndsOnTimeUnderBlockUpdates)
{
  struct Case {
    double fs, attack, changedAttack;
    int expectedFrames;
  };
  const Case cases[] = {
    {48000.0, 0.01, 0.01, 480},  {8000.0, 0.0001, 0.0001, 1}, // a countdown of 0 still ends
    {48000.0, 0.01, 0.005, 240}, // shortened: ends 240 frames after its start
    {48000.0, 0.01, 0.02, 960},  // lengthened
    {48000.0, 0.01, 0.001, 129}, // already past: ends at the next frame
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.changedAttack);
    engine.reset(new Engine(EngineMode::vector));
    set(ID::lowpassA, c.attack);
    start(c.fs);
    engine->noteOn(1, 60, 0.0f, 1.0f);
    const unsigned v = voiceWithId(1);
    int frames = 0;
    while (probe().envelopeStage(v) == stageAttack && frames < 10000) {
      // The change has to come before the update: 128 is a multiple of 64, so it takes effect in
      // this very frame. The other way round it would wait until frame 192.
      if (frames == 128) set(ID::lowpassA, c.changedAttack);
      if (frames % 64 == 0) engine->updateParameters();
      render(1);
      ++frames;
    }
    // The attack is measured from the note's start and not from the change: 0.005 s is 240 frames
    // in all. For 0.001 s the 48 frames are already over at 128, so one more frame ends it.
    EXPECT_EQ(frames, c.expectedFrames);
  }
}

TEST_F(EngineFixture, ZeroLengthExciterDecayEndsTheBurst)
{
  start(800.0); // floor(0.001 * 800) = 0 samples of decay
  engine->noteOn(1, 60, 0.0f, 1.0f);
  const unsigned v = voiceWithId(1);
  play(800);
  EXPECT_NE(field(group(v).exciter.done, v), 0);
  for (float x : left) ASSERT_TRUE(std::isfinite(x));
  // The combs' stored values are checked too, since a NaN kept there could come back in later
  // frames.
  for (float x : group(v).combs.last[0]) ASSERT_TRUE(std::isfinite(x));
}

TEST_F(EngineFixture, StolenVoiceIsSilentOnceItsFadeIsOver)
{
  set(ID::nVoice, 0);
  start();
  engine->noteOn(1, 60, 0.0f, 1.0f);
  play(512);
  // Three frames of fade left.
  field(setUp(0).envelope.stage, 0) = stageDone;
  field(setUp(0).output.fadeCounter, 0) = 3;
  engine->noteOn(2, 64, 0.0f, 1.0f);
  const TransitionBuffer &t = probe().transition();
  ASSERT_TRUE(t.active);
  // Three frames of fade can sound at k = 0 to 2, and the rest of the tail must be zero. The
  // buffer is a ring read from readIndex, with left and right interleaved, hence the modulo and
  // the 2 * i.
  for (uint32_t k = 3; k < t.length; ++k) {
    const uint32_t i = (t.readIndex + k) % t.length;
    ASSERT_EQ(t.frames[2 * i], 0.0f) << k;
    ASSERT_EQ(t.frames[2 * i + 1], 0.0f) << k;
  }
}

TEST_F(EngineFixture, NoteOffReleasesEveryCopyBeyondTheVoiceCount)
{
  set(ID::nUnison, 2);
  start();
  engine->noteOn(5, 60, 0.0f, 1.0f);
  set(ID::nVoice, 0); // the copies play on above the new count
  engine->updateParameters();
  // Three copies play in voices 0 to 2 while the count is now one, so the release must search past
  // the current voice count.
  engine->noteOff(5);
  for (unsigned v = 0; v < 3; ++v) EXPECT_EQ(probe().voiceState(v), voiceReleased) << v;
}

TEST_F(EngineFixture, BrokenNoteValuesKeepTheVoiceFinite)
{
  set(ID::nUnison, 0);
  start();
  engine->noteOn(1, 60, std::nanf(""), 1.0f);
  engine->noteOn(2, 64, 0.0f, std::nanf(""));
  play(2048);
  for (float x : left) ASSERT_TRUE(std::isfinite(x));
  // With one copy per note, id 1 is in voice 0 and id 2 in voice 1. Each NaN must become 0, and
  // comparing with 0 catches a NaN as well, since NaN equals nothing.
  EXPECT_EQ(field(group(0).exciter.phaseIncrement, 0), 0.0f);
  EXPECT_EQ(field(group(1).velocityGain, 1), 0.0f);
}
