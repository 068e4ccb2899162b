// A voice, a tail or an output that runs away is silenced where it arises,
// and what it leaves behind plays as new: read from the engine's own state.
#include "engineprobe.hpp"
#include "guard.hpp"
#include "parameter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace DspTest;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Rendered {
  std::vector<float> left = std::vector<float>(2048), right = std::vector<float>(2048);
};

struct Played {
  explicit Played(EngineMode mode) : engine(new Engine(mode)) {}
  std::unique_ptr<Engine> engine;
  Rendered out;
  // One voice per note, so that the next note finds the poisoned voice.
  void start()
  {
    engine->parameters().value[Steinberg::Synth::ParameterID::nUnison]->setFromInt(0);
    engine->prepare(48000.0);
    engine->updateParameters();
  }
  void note(int32_t id, int16_t pitch) { engine->noteOn(id, pitch, 0.0f, 1.0f); }
  void render(uint32_t frames)
  {
    engine->updateParameters();
    engine->render(frames, out.left.data(), out.right.data());
  }
  EngineProbe probe() const { return EngineProbe{*engine}; }
  bool allFinite(uint32_t frames) const
  {
    for (uint32_t i = 0; i < frames; ++i)
      if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) return false;
    return true;
  }
};

struct Poison {
  const char *name;
  std::function<void(VoiceGroup &, unsigned lane)> apply;
};

void PrintTo(const Poison &poison, std::ostream *out) { *out << poison.name; }

const Poison poisons[] = {
  {"string loop not a number",
   [](VoiceGroup &g, unsigned l) { g.strings.lowpass[5][l] = notANumber; }},
  {"string input infinite",
   [](VoiceGroup &g, unsigned l) { g.strings.lastInput[0][l] = infinity; }},
  {"string highpass beyond the bound",
   [](VoiceGroup &g, unsigned l) { g.strings.highpass[23][l] = 1e30f; }},
  {"comb feedback not a number",
   [](VoiceGroup &g, unsigned l) { g.combs.last[3][l] = notANumber; }},
  {"comb memory not a number",
   [](VoiceGroup &g, unsigned l) {
     for (uint32_t e = 0; e < combLength; ++e) g.combs.buffer[0][e * nLane + l] = notANumber;
   }},
  {"compressor gain infinite", [](VoiceGroup &g, unsigned l) { g.compressor.gain[l] = infinity; }},
  {"output highpass not a number",
   [](VoiceGroup &g, unsigned l) { g.highpass.state[1][DspTest::y1][l] = notANumber; }},
};

class PoisonedVoice : public testing::TestWithParam<Poison> {};

// Every mode silences the voice, sends nothing but finite samples, and the
// next note on that voice sounds as on a new engine.
TEST_P(PoisonedVoice, IsSilencedAndItsNextNoteSoundsAsNew)
{
  for (EngineMode mode : {EngineMode::reference, EngineMode::laneAtATime, EngineMode::vector}) {
    Played poisoned(mode);
    poisoned.start();
    poisoned.note(1, 60);
    poisoned.render(512);
    ASSERT_EQ(poisoned.probe().voiceState(0), voiceHeld);
    GetParam().apply(EngineProbe::setUpGroup(*poisoned.engine, 0), 0);
    poisoned.render(2048); // long enough for what went into the delay lines to come back
    EXPECT_TRUE(poisoned.allFinite(2048));
    EXPECT_EQ(poisoned.probe().voiceState(0), voiceFree);

    poisoned.engine->reset();
    poisoned.note(2, 64);
    poisoned.render(2048);
    Played fresh(mode);
    fresh.start();
    fresh.engine->reset();
    fresh.note(2, 64);
    fresh.render(2048);
    EXPECT_EQ(poisoned.out.left, fresh.out.left) << int(mode);
    EXPECT_EQ(poisoned.out.right, fresh.out.right) << int(mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, PoisonedVoice, testing::ValuesIn(poisons),
                         [](const testing::TestParamInfo<Poison> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c; ++c)
                             name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

TEST(RunawayTail, AStolenVoiceThatRunsAwayLeavesOnlyItsFramesBeforeThatInEveryMode)
{
  // One at a time the whole tail goes into the transition buffer at the
  // steal; on the vector path it is rendered as it plays. Both play the
  // same samples, the new note among them.
  std::vector<float> first;
  for (EngineMode mode : {EngineMode::laneAtATime, EngineMode::vector}) {
    Played p(mode);
    p.engine->parameters().value[Steinberg::Synth::ParameterID::nVoice]->setFromInt(0);
    p.start();
    p.note(1, 60);
    p.render(512);
    // Comes out of the combs some frames into the tail.
    VoiceGroup &g = EngineProbe::setUpGroup(*p.engine, 0);
    for (uint32_t e = 0; e < combLength; ++e) g.combs.buffer[7][e * nLane] = notANumber;
    p.note(2, 62); // steals voice 0
    if (mode == EngineMode::laneAtATime) {
      const TransitionBuffer &t = p.probe().transition();
      uint32_t written = 0;
      for (uint32_t i = 0; i < 2 * t.length; ++i) {
        ASSERT_TRUE(std::isfinite(t.frames[i]));
        written += t.frames[i] != 0.0f;
      }
      EXPECT_GT(written, 0u);
      EXPECT_LT(written, 2 * t.length);
    }
    std::vector<float> played;
    for (int block = 0; block < 4; ++block) {
      p.render(128);
      EXPECT_TRUE(p.allFinite(128));
      played.insert(played.end(), p.out.left.begin(), p.out.left.begin() + 128);
    }
    EXPECT_EQ(p.probe().voiceState(0), voiceHeld) << "the new note plays";
    if (first.empty()) first = played;
    EXPECT_EQ(played, first) << "modes differ";
  }
}

struct TailFrame {
  const char *name;
  float value;
  bool plays;
};

void PrintTo(const TailFrame &frame, std::ostream *out) { *out << frame.name; }

// Each tail is checked as a voice's output when it is written; their sum in
// a frame may pass that level (tails of several loud voices stolen at once)
// and still plays, up to the state level.
const TailFrame tailFrames[] = {
  {"NotANumber", notANumber, false},
  {"BeyondTheStateLevel", 1.01f * stateLevel, false},
  {"SeveralLoudTails", 3.0f * runawayLevel, true},
};

class TransitionFrame : public testing::TestWithParam<TailFrame> {};

TEST_P(TransitionFrame, PlaysOrClearsTheBuffer)
{
  Played p(EngineMode::vector);
  p.engine->parameters().value[Steinberg::Synth::ParameterID::gain]->setFromFloat(1.0);
  p.start();
  TransitionBuffer &setUp = EngineProbe::setUpTransition(*p.engine);
  for (uint32_t i = 0; i < 2 * setUp.length; ++i)
    setUp.frames[i] = i == 20 ? GetParam().value : 0.25f;
  setUp.active = true;
  p.render(512);
  const TransitionBuffer &t = p.probe().transition();
  EXPECT_TRUE(p.allFinite(512));
  EXPECT_EQ(p.out.left[0], 0.25f) << "frames before it play";
  EXPECT_FALSE(t.active);
  if (GetParam().plays) {
    EXPECT_EQ(p.out.left[10], GetParam().value);
    EXPECT_EQ(p.out.left[t.length - 1], 0.25f) << "the rest of the buffer plays";
  } else {
    EXPECT_EQ(p.out.left[10], 0.0f);
    for (uint32_t i = 0; i < 2 * t.length; ++i) ASSERT_EQ(t.frames[i], 0.0f) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, TransitionFrame, testing::ValuesIn(tailFrames),
                         [](const testing::TestParamInfo<TailFrame> &info) {
                           return std::string(info.param.name);
                         });

// A voice whose output runs away while its state stays below the state
// level (here its output highpass left ringing at three times runawayLevel,
// half of which each channel gets) is cut off at once in every mode: not
// one of its frames beyond the level reaches the mix, and the voice is free.
TEST(RunawayLevel, AVoiceWhoseOutputPassesItSendsNoFrameBeyond)
{
  for (EngineMode mode : {EngineMode::reference, EngineMode::laneAtATime, EngineMode::vector}) {
    Played p(mode);
    p.engine->parameters().value[Steinberg::Synth::ParameterID::gain]->setFromFloat(1.0);
    p.start();
    p.note(1, 60);
    p.render(512);
    constexpr float ringingLevel = 3.0f * runawayLevel;
    static_assert(ringingLevel < stateLevel, "the state check alone would catch it");
    HighpassState<float> ringing{};
    ringing.section[1][DspTest::y1] = ringing.section[1][DspTest::y2] = ringingLevel;
    VoiceGroup &g = EngineProbe::setUpGroup(*p.engine, 0);
    for (unsigned s = 0; s < highpassSections; ++s)
      for (unsigned t = 0; t < highpassTerms; ++t)
        g.highpass.state[s][t][0] = ringing.section[s][t];
    ASSERT_FALSE(anyLane(runawayState(g))) << "the state alone would not silence it";
    p.render(512);
    float peak = 0.0f;
    for (uint32_t i = 0; i < 512; ++i)
      peak = std::max({peak, std::fabs(p.out.left[i]), std::fabs(p.out.right[i])});
    EXPECT_LT(peak, 1.0f) << int(mode);
    EXPECT_EQ(p.probe().voiceState(0), voiceFree) << int(mode);
  }
}

} // namespace
