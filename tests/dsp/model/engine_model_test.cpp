// Renders note scripts through the plain model and through each engine build
// the processor can run. Every build must match the model sample for sample.
#include "engine_model.hpp"

#include "dspcore.hpp"
#include "parameter.hpp"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg::Synth;

namespace {

struct ScriptedNote {
  uint32_t block;
  bool isNoteOn;
  uint32_t frame;
  int32_t noteId;
  int16_t pitch;
  float velocity;
};

using ParameterSetup = std::function<void(GlobalParameter &)>;
using Automation = std::function<void(GlobalParameter &, uint32_t block)>;

struct Script {
  const char *name;
  double sampleRate;
  uint32_t blocks;
  std::vector<uint32_t> blockLengths; // used in turn, block after block
  std::vector<ScriptedNote> notes;
  ParameterSetup setup;
  Automation automation; // may be empty
  int resetBeforeBlock = -1;
};

// Test names and failure messages show the script's name, not its bytes.
void PrintTo(const Script &script, std::ostream *os) { *os << script.name; }

void setRaw(GlobalParameter &p, uint32_t id, double raw) { p.value[id]->setFromFloat(raw); }

// Interleaved left/right, block after block, driven the way the processor
// drives an engine: parameter writes, update, queued notes, render.
template<typename EngineType> std::vector<float> render(EngineType &engine, const Script &script)
{
  GlobalParameter &table = engine.parameters();
  if (script.setup) script.setup(table);
  engine.prepare(script.sampleRate);
  const uint32_t longest =
    *std::max_element(script.blockLengths.begin(), script.blockLengths.end());
  std::vector<float> out, left(longest), right(longest);
  for (uint32_t b = 0; b < script.blocks; ++b) {
    const uint32_t length = script.blockLengths[b % script.blockLengths.size()];
    if (script.automation) script.automation(table, b);
    if (int(b) == script.resetBeforeBlock) engine.reset();
    engine.updateParameters(120.0f);
    for (const auto &n : script.notes)
      if (n.block == b) engine.queueNote(n.isNoteOn, n.frame, n.noteId, n.pitch, 0.0f, n.velocity);
    engine.render(length, left.data(), right.data());
    for (uint32_t i = 0; i < length; ++i) {
      out.push_back(left[i]);
      out.push_back(right[i]);
    }
  }
  return out;
}

float peakOf(const std::vector<float> &signal)
{
  float peak = 0.0f;
  for (float v : signal)
    if (!(std::fabs(v) <= peak)) peak = std::fabs(v); // NaN sticks
  return peak;
}

testing::AssertionResult identical(const std::vector<float> &model, const std::vector<float> &got)
{
  if (model.size() != got.size()) return testing::AssertionFailure() << "lengths differ";
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < model.size(); ++i)
    if (!(model[i] == got[i]) && differing++ == 0) first = i;
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " differing samples, first at frame "
                                     << first / 2 << (first % 2 ? " right" : " left") << ": model "
                                     << model[first] << ", engine " << got[first];
}

// The scripts run under a caller's mode unlike the engine's (round towards
// zero, denormals kept), so that any computation the engine does outside its
// own mode shows up as a difference.
struct CallerFloatMode {
  static constexpr unsigned mode = 0x1f80u | 0x6000u;
  unsigned saved = _mm_getcsr();
  CallerFloatMode() { _mm_setcsr(mode); }
  ~CallerFloatMode() { _mm_setcsr(saved); }
  CallerFloatMode(const CallerFloatMode &) = delete;
  CallerFloatMode &operator=(const CallerFloatMode &) = delete;
};

bool hasAvx() { return __builtin_cpu_supports("avx"); }
bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
bool hasAvx512() { return __builtin_cpu_supports("avx512f"); }

// ---- The scripts ---------------------------------------------------------------

// A chord, a steal of sounding voices into the transition buffer, a re-trigger
// of the same id, unison copies and releases.
const std::vector<ScriptedNote> busyNotes = {
  {0, true, 0, 60, 60, 1.0f},  {0, true, 17, 64, 64, 0.5f}, {1, true, 3, 67, 67, 0.8f},
  {2, true, 40, 71, 71, 0.3f}, {3, true, 5, 74, 74, 0.9f}, // steals
  {4, false, 10, 60, 0, 0.0f}, {5, true, 0, 64, 64, 1.0f}, // same id again
  {6, true, 30, 50, 50, 0.7f}, {8, false, 0, 64, 0, 0.0f},  {9, false, 0, 67, 0, 0.0f},
};

void busySetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 10); // 11 voices: more than one lane group
  setRaw(p, ParameterID::nUnison, 2); // three copies per note
  setRaw(p, ParameterID::lowpassR, 0.002);
  setRaw(p, ParameterID::lowpassA, 0.0005);
  setRaw(p, ParameterID::connection, 1); // Serial
  setRaw(p, ParameterID::randomFrequency, 0.1);
  setRaw(p, ParameterID::exciterNoiseMix, 0.5);
}

// One voice at a low rate: every note-on steals, a zero attack countdown
// (0.0001 s is under one sample at 8000 Hz), randomised combs and strings,
// saw only, no compressor, and a long burst that is still running when the
// voice is stolen.
const std::vector<ScriptedNote> stealFadeNotes = {
  {0, true, 0, 1, 30, 1.0f}, {0, false, 50, 1, 0, 0.0f}, {1, true, 0, 2, 100, 0.01f},
  {3, true, 7, 3, 20, 1.0f}, {4, true, 1, 4, 115, 0.6f}, {6, false, 0, 3, 0, 0.0f},
  {7, true, 3, 5, 45, 1.0f},
};

void stealFadeSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 0);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::lowpassA, 0.0001);
  setRaw(p, ParameterID::lowpassR, 0.001);
  setRaw(p, ParameterID::exciterNoiseMix, 0.0);
  setRaw(p, ParameterID::compressor, 0);
  setRaw(p, ParameterID::randomComb, 0.9);
  setRaw(p, ParameterID::randomFrequency, 1.0);
  setRaw(p, ParameterID::exciterAttack, 0.05);
}

// Below 1000 Hz the shortest exciter attack and decay are 0 samples, and a
// stolen voice can reach the end of its 8-sample fade inside its 5-frame
// tail. Notes are released after a few samples and stolen at staggered
// points of their release, tail and fade.
const std::vector<ScriptedNote> tinyRateNotes = {
  {0, true, 0, 1, 60, 1.0f},  {0, false, 3, 1, 0, 0.0f},  {1, true, 8, 2, 62, 1.0f},
  {1, false, 9, 2, 0, 0.0f},  {2, true, 10, 3, 55, 0.8f}, {2, false, 11, 3, 0, 0.0f},
  {3, true, 12, 4, 57, 1.0f}, {3, false, 13, 4, 0, 0.0f}, {4, true, 14, 5, 64, 1.0f},
  {4, false, 15, 5, 0, 0.0f}, {5, true, 15, 6, 50, 1.0f}, {5, false, 16, 6, 0, 0.0f},
  {7, true, 0, 7, 60, 1.0f},
};

void tinyRateSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 0);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::exciterAttack, 0.001);
  setRaw(p, ParameterID::exciterDecay, 0.001);
  setRaw(p, ParameterID::exciterNoiseMix, 0.3);
  setRaw(p, ParameterID::lowpassA, 0.0001);
  setRaw(p, ParameterID::lowpassR, 0.001);
  // Strings above half the rate, and a string highpass low enough to let the
  // one-sample burst through; combs of 0 samples would cancel it.
  for (uint32_t i = 0; i < ParameterID::nComb; ++i) setRaw(p, ParameterID::combTime0 + i, 0.002);
  setRaw(p, ParameterID::exciterGain, 2.0);
  setRaw(p, ParameterID::exciterLowpassCutoff, 300.0);
  setRaw(p, ParameterID::lowpassCutoff, 300.0);
  setRaw(p, ParameterID::highpassCutoff, 20.0);
}

// Long attacks on four voices with different velocities. The first steal
// comes while every voice is still in its attack, so voice 0 goes although
// it is the loudest; the second comes after the attacks and takes the
// quietest. Then the voice count drops below a sounding voice, which must
// still release.
const std::vector<ScriptedNote> attackStealNotes = {
  {0, true, 0, 1, 48, 1.0f},  {0, true, 40, 2, 55, 0.2f},  {1, true, 0, 3, 60, 0.6f},
  {1, true, 60, 4, 64, 0.9f}, {3, true, 0, 5, 67, 0.5f},   {25, true, 0, 6, 52, 0.7f},
  {30, false, 0, 4, 0, 0.0f}, {31, false, 10, 3, 0, 0.0f}, {33, true, 5, 7, 57, 1.0f},
};

void attackStealSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 3);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::lowpassA, 0.05);
  setRaw(p, ParameterID::lowpassR, 0.01);
}

void dropVoiceCount(GlobalParameter &p, uint32_t block)
{
  setRaw(p, ParameterID::nVoice, block < 28 ? 3 : 0);
}

// The output gain smoother falls towards 0 into the range of denormal
// numbers, where flushing them to zero changes the result.
const std::vector<ScriptedNote> gainToZeroNotes = {
  {0, true, 0, 1, 60, 1.0f},
};

void gainToZeroSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 0);
  setRaw(p, ParameterID::nUnison, 0);
}

void gainToZero(GlobalParameter &p, uint32_t block)
{
  setRaw(p, ParameterID::gain, block < 4 ? 0.5 : 0.0);
}

// Eight copies per note on 16 voices with gain and detune spread, generators
// re-seeded per note, strings colliding at a small distance.
const std::vector<ScriptedNote> unisonNotes = {
  {0, true, 0, 9, 40, 1.0f}, {2, true, 11, 10, 90, 0.4f}, {5, false, 0, 9, 0, 0.0f},
  {6, true, 0, 11, 8, 0.2f}, {9, false, 3, 10, 0, 0.0f},
};

void unisonSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 15);
  setRaw(p, ParameterID::nUnison, 7);
  setRaw(p, ParameterID::unisonGainRandom, 0.7);
  setRaw(p, ParameterID::unisonDetune, 0.02);
  setRaw(p, ParameterID::retriggerNoise, 1);
  setRaw(p, ParameterID::retriggerUnison, 1);
  setRaw(p, ParameterID::lowpassR, 0.003);
  setRaw(p, ParameterID::distance, 0.01);
  setRaw(p, ParameterID::exciterGain, 2.0);
  setRaw(p, ParameterID::compressorTime, 0.002);
}

// Past 16384 frames (block 32) a held note has filled its delay lines and the
// write position wraps around; the last note comes while the released one
// is still fading.
const std::vector<ScriptedNote> longNotes = {
  {0, true, 0, 1, 36, 1.0f},
  {3, true, 100, 2, 79, 0.7f},
  {34, false, 0, 2, 0, 0.0f},
  {38, true, 7, 3, 55, 0.9f},
};

void longSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 1);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::lowpassS, 0.8);
}

// One group holds the lowest and the highest notes at once, so its lanes'
// delay rings differ from the longest to the shortest: the short ones wrap
// many times, with delays shorter than a segment, while the longest wraps
// once. A steal then swaps a short ring for a long one.
const std::vector<ScriptedNote> wideChordNotes = {
  {0, true, 0, 1, 0, 1.0f},  {0, true, 1, 2, 127, 0.8f},   {1, true, 30, 3, 100, 0.9f},
  {2, true, 7, 4, 64, 0.7f}, {30, true, 200, 5, 10, 1.0f},
};

void wideChordSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 3);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::lowpassS, 0.9);
  setRaw(p, ParameterID::randomFrequency, 0.3);
}

// At 192 kHz, where a tail is 961 frames: a chord of eight copies per note
// on all 16 voices, then five note-ons in one block, struck together and
// one a few frames later, each stealing eight voices, some of them just
// triggered in that block; their tails play over the blocks after it, beside
// the new notes.
const std::vector<ScriptedNote> fiveStealsNotes = {
  {0, true, 0, 1, 40, 1.0f},   {0, true, 0, 2, 47, 0.9f},  {12, true, 0, 3, 52, 0.8f},
  {12, true, 0, 4, 56, 1.0f},  {12, true, 0, 5, 59, 0.6f}, {12, true, 0, 6, 64, 0.9f},
  {12, true, 37, 7, 71, 0.7f}, {20, false, 0, 6, 0, 0.0f}, {24, true, 5, 8, 45, 1.0f},
};

void fiveStealsSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 15);
  setRaw(p, ParameterID::nUnison, 7);
  setRaw(p, ParameterID::unisonDetune, 0.01);
  setRaw(p, ParameterID::lowpassR, 0.01);
  setRaw(p, ParameterID::randomComb, 0.3);
}

// Tails crowding a few voices: sixteen voices held in their attack, then ten
// note-ons of two copies within ten frames, each stealing voices 0 and 1,
// so that their tails outnumber the lanes those two voices have of their
// own wherever tails play.
std::vector<ScriptedNote> crowdedNotes()
{
  std::vector<ScriptedNote> notes = {{0, true, 0, 1, 45, 1.0f}, {0, true, 0, 2, 52, 0.8f}};
  for (int32_t n = 0; n < 10; ++n)
    notes.push_back({3, true, uint32_t(n), 10 + n, int16_t(40 + 3 * n), 0.5f + 0.05f * float(n)});
  notes.push_back({8, false, 0, 12, 0, 0.0f});
  return notes;
}

void crowdedSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 15);
  setRaw(p, ParameterID::nUnison, 7);
  setRaw(p, ParameterID::lowpassA, 0.05); // every voice stays in its attack
  setRaw(p, ParameterID::lowpassR, 0.005);
}

void twoCopiesFromBlock3(GlobalParameter &p, uint32_t block)
{
  setRaw(p, ParameterID::nUnison, block < 3 ? 7 : 1);
}

// Tails reading the stolen voice's ring where the new note writes it. The
// first note's longest delay nearly fills its ring (2034 of 2048 entries),
// so the new note overwrites what the tail reads only a few frames later;
// the third steal is by a lower note that needs a longer ring. Then a reset
// while a tail plays, and a note that starts the voice again from where it
// stopped.
const std::vector<ScriptedNote> ringReadNotes = {
  {0, true, 0, 1, 56, 1.0f},   {30, true, 10, 2, 70, 0.9f}, {40, true, 3, 3, 40, 1.0f},
  {41, true, 30, 4, 58, 0.8f}, {70, true, 0, 5, 57, 1.0f},  {72, true, 5, 6, 60, 1.0f},
};

void oneVoiceSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 0);
  setRaw(p, ParameterID::nUnison, 0);
  setRaw(p, ParameterID::lowpassS, 0.9);
}

// Events inside and past a block's end (every third block is long enough
// for the late ones), steals, notes released before they
// sound, all under changing block-rate parameters and voice count.
const std::vector<ScriptedNote> automatedNotes = {
  {0, true, 0, 1, 48, 1.0f},    {0, true, 600, 2, 52, 1.0f}, // past the block's end: waits for the long block 2
  {1, true, 5, 3, 55, 0.8f},    {2, false, 3, 1, 0, 0.0f},   {3, true, 9, 4, 59, 1.0f},
  {4, false, 0, 2, 0, 0.0f},    {5, false, 0, 3, 0, 0.0f},   {6, true, 0, 5, 62, 1.0f},
  {7, true, 1000, 6, 66, 1.0f}, // skips block 7 and fires late in block 8
  {9, false, 0, 5, 0, 0.0f},    {12, true, 2, 7, 43, 1.0f},  {12, true, 2, 8, 47, 1.0f},
  {12, false, 2, 7, 0, 0.0f}, // released at the frame it starts
};

void automatedSetup(GlobalParameter &p)
{
  setRaw(p, ParameterID::nVoice, 3);
  setRaw(p, ParameterID::nUnison, 1);
  setRaw(p, ParameterID::lowpassA, 0.003); // several blocks long
}

// Every smoothed target, the sounding voices' envelopes and the voice count
// change from block to block. "lowpassA" stays put, so running attacks count
// down undisturbed.
void automate(GlobalParameter &p, uint32_t b)
{
  setRaw(p, ParameterID::lowpassCutoff, 200.0 + 300.0 * (b % 7));
  setRaw(p, ParameterID::highpassCutoff, 30.0 + 200.0 * (b % 5));
  setRaw(p, ParameterID::exciterGain, 0.1 + 0.2 * (b % 4));
  setRaw(p, ParameterID::propagation, 0.1 + 0.25 * (b % 3));
  setRaw(p, ParameterID::gain, 0.3 + 0.1 * (b % 3));
  setRaw(p, ParameterID::lowpassD, 0.01 + 0.05 * (b % 3));
  setRaw(p, ParameterID::lowpassS, 0.1 * (b % 6));
  setRaw(p, ParameterID::lowpassR, 0.005 + 0.01 * (b % 4));
  setRaw(p, ParameterID::nVoice, 1 + (b % 3));
}

const Script scripts[] = {
  {"Busy", 48000.0, 14, {128}, busyNotes, busySetup, nullptr},
  {"DefaultsAt44100", 44100.0, 30, {100}, busyNotes, nullptr, nullptr},
  {"StealFadeAt8000", 8000.0, 40, {64}, stealFadeNotes, stealFadeSetup, nullptr},
  {"TinySampleRate", 800.0, 12, {16}, tinyRateNotes, tinyRateSetup, nullptr},
  {"StealDuringAttack", 48000.0, 40, {128}, attackStealNotes, attackStealSetup, dropVoiceCount},
  {"GainToZeroAt8000", 8000.0, 40, {64}, gainToZeroNotes, gainToZeroSetup, gainToZero},
  {"EightCopyUnisonAt96000", 96000.0, 16, {333}, unisonNotes, unisonSetup, nullptr},
  {"LongNotes", 48000.0, 44, {512}, longNotes, longSetup, nullptr},
  {"WideChord", 48000.0, 40, {512}, wideChordNotes, wideChordSetup, nullptr},
  {"FiveStealsInABlockAt192000", 192000.0, 40, {64}, fiveStealsNotes, fiveStealsSetup, nullptr},
  {"CrowdedTailLanes", 48000.0, 16, {64}, crowdedNotes(), crowdedSetup, twoCopiesFromBlock3},
  {"TailsReadingRingsInPlace", 48000.0, 80, {64}, ringReadNotes, oneVoiceSetup, nullptr, 71},
  {"BlockAutomation", 48000.0, 30, {500, 500, 1100}, automatedNotes, automatedSetup, automate, -1},
  {"BlockAutomationWithReset",
   48000.0,
   30,
   {500, 500, 1100},
   automatedNotes,
   automatedSetup,
   automate,
   10},
};

class EngineModel : public testing::TestWithParam<Script> {};

TEST_P(EngineModel, BuildsFollowTheModel)
{
  const Script &script = GetParam();
  CallerFloatMode callerMode;
  auto model = std::make_unique<KelmoraModel::Engine>();
  const std::vector<float> expected = render(*model, script);
  constexpr unsigned statusFlags = 0x3fu; // sticky exception flags, not the mode
  ASSERT_EQ(_mm_getcsr() & ~statusFlags, CallerFloatMode::mode)
    << "the model must give the caller its mode back";
  ASSERT_GT(peakOf(expected), 1e-3f) << "the script must make sound";

  {
    std::unique_ptr<DSPInterface> baseline(DspBaseline::createEngine());
    EXPECT_TRUE(identical(expected, render(*baseline, script))) << "baseline build";
  }
  if (hasAvx()) {
    std::unique_ptr<DSPInterface> avx(DspAvx::createEngine());
    EXPECT_TRUE(identical(expected, render(*avx, script))) << "AVX build";
  }
  if (hasAvx2()) {
    std::unique_ptr<DSPInterface> avx2(DspAvx2::createEngine());
    EXPECT_TRUE(identical(expected, render(*avx2, script))) << "AVX2 build";
  }
  if (hasAvx512()) {
    std::unique_ptr<DSPInterface> avx512(DspAvx512::createEngine());
    EXPECT_TRUE(identical(expected, render(*avx512, script))) << "AVX-512 build";
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineModel, testing::ValuesIn(scripts),
                         [](const testing::TestParamInfo<Script> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
