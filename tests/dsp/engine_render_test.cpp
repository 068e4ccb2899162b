// Renders the same note sequences through the engine builds and compares them.
#include "dspcore.hpp"
#include "parameter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

// Counts allocations while `countAllocations` is set.
static std::atomic<bool> countAllocations{false};
static std::atomic<int> allocations{0};

void *operator new(std::size_t size)
{
  if (countAllocations) ++allocations;
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

using namespace Steinberg::Synth;

namespace {

struct Rendered {
  std::vector<float> left, right;
};

struct NoteScript {
  uint32_t block;
  bool isNoteOn;
  uint32_t frame;
  int32_t noteId;
  int16_t pitch;
  float velocity;
};

using ParameterSetup = std::function<void(GlobalParameter &)>;

void setRaw(GlobalParameter &p, uint32_t id, double raw) { p.value[id]->setFromFloat(raw); }

Rendered renderScript(DSPInterface &dsp, double sampleRate, uint32_t blocks, uint32_t blockLength,
                      const std::vector<NoteScript> &notes, const ParameterSetup &setup)
{
  if (setup) setup(dsp.parameters());
  dsp.prepare(sampleRate);
  Rendered out;
  std::vector<float> l(blockLength), r(blockLength);
  for (uint32_t b = 0; b < blocks; ++b) {
    dsp.updateParameters(120.0f);
    for (const auto &n : notes)
      if (n.block == b) dsp.queueNote(n.isNoteOn, n.frame, n.noteId, n.pitch, 0.0f, n.velocity);
    dsp.render(blockLength, l.data(), r.data());
    out.left.insert(out.left.end(), l.begin(), l.end());
    out.right.insert(out.right.end(), r.begin(), r.end());
  }
  return out;
}

bool hasAvx() { return __builtin_cpu_supports("avx"); }
bool hasAvx2() { return __builtin_cpu_supports("avx2"); }
bool hasAvx512() { return __builtin_cpu_supports("avx512f"); }

// A chord, a steal of sounding voices into the transition buffer, a
// re-trigger of the same id, unison copies and releases.
const std::vector<NoteScript> busyScript = {
  {0, true, 0, 60, 60, 1.0f},  {0, true, 17, 64, 64, 0.5f}, {1, true, 3, 67, 67, 0.8f},
  {2, true, 40, 71, 71, 0.3f}, {3, true, 5, 74, 74, 0.9f}, // steals
  {4, false, 10, 60, 0, 0.0f}, {5, true, 0, 64, 64, 1.0f}, // same id again
  {6, true, 30, 50, 50, 0.7f}, {8, false, 0, 64, 0, 0.0f},  {9, false, 0, 67, 0, 0.0f},
};

const ParameterSetup busySetup = [](GlobalParameter &p) {
  setRaw(p, ParameterID::nVoice, 10); // 11 voices: both lane groups in use
  setRaw(p, ParameterID::nUnison, 2); // three copies each
  setRaw(p, ParameterID::lowpassR, 0.002);
  setRaw(p, ParameterID::lowpassA, 0.0005);
  setRaw(p, ParameterID::connection, 1);
  setRaw(p, ParameterID::randomFrequency, 0.1);
  setRaw(p, ParameterID::exciterNoiseMix, 0.5);
};

} // namespace

// The baseline build runs voices one at a time like the reference but skips
// the clear of the string memory at each trigger; the AVX build also runs
// eight voices per vector. Both must give the reference's every bit.
TEST(EngineRender, FastBuildsMatchTheReferenceBitForBit)
{
  constexpr uint32_t blocks = 14, blockLength = 128;
  std::unique_ptr<DSPInterface> reference(DspBaseline::createReferenceEngine());
  const Rendered expected =
    renderScript(*reference, 48000.0, blocks, blockLength, busyScript, busySetup);

  float peak = 0.0f;
  for (float v : expected.left) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 1e-3f) << "the script must make sound";

  std::vector<std::unique_ptr<DSPInterface>> engines;
  engines.emplace_back(DspBaseline::createEngine());
  if (hasAvx()) engines.emplace_back(DspAvx::createEngine());
  if (hasAvx2()) engines.emplace_back(DspAvx2::createEngine());
  if (hasAvx512()) engines.emplace_back(DspAvx512::createEngine());
  for (auto &dsp : engines) {
    const Rendered got = renderScript(*dsp, 48000.0, blocks, blockLength, busyScript, busySetup);
    ASSERT_EQ(got.left.size(), expected.left.size());
    for (size_t i = 0; i < got.left.size(); ++i) {
      ASSERT_EQ(got.left[i], expected.left[i]) << "left sample " << i;
      ASSERT_EQ(got.right[i], expected.right[i]) << "right sample " << i;
    }
  }
}

// Past 16384 frames a note has written its whole delay lines (the reads are
// no longer checked) and the write position has wrapped around.
TEST(EngineRender, LongNotesMatchTheReferenceAcrossBufferWraps)
{
  const std::vector<NoteScript> script = {
    {0, true, 0, 1, 36, 1.0f},
    {3, true, 100, 2, 79, 0.7f},
    {40, false, 0, 2, 0, 0.0f},
    {60, true, 7, 3, 55, 0.9f}, // steals while note 1 is still held
  };
  const ParameterSetup setup = [](GlobalParameter &p) {
    setRaw(p, ParameterID::nVoice, 1);
    setRaw(p, ParameterID::nUnison, 0);
    setRaw(p, ParameterID::lowpassS, 0.8);
  };
  constexpr uint32_t blocks = 80, blockLength = 512;
  std::unique_ptr<DSPInterface> reference(DspBaseline::createReferenceEngine());
  const Rendered expected = renderScript(*reference, 48000.0, blocks, blockLength, script, setup);
  std::vector<std::unique_ptr<DSPInterface>> engines;
  engines.emplace_back(DspBaseline::createEngine());
  if (hasAvx()) engines.emplace_back(DspAvx::createEngine());
  if (hasAvx2()) engines.emplace_back(DspAvx2::createEngine());
  if (hasAvx512()) engines.emplace_back(DspAvx512::createEngine());
  for (auto &dsp : engines) {
    const Rendered got = renderScript(*dsp, 48000.0, blocks, blockLength, script, setup);
    for (size_t i = 0; i < got.left.size(); ++i) {
      ASSERT_EQ(got.left[i], expected.left[i]) << "left sample " << i;
      ASSERT_EQ(got.right[i], expected.right[i]) << "right sample " << i;
    }
  }
  float late = 0.0f;
  for (size_t i = 35000; i < expected.left.size(); ++i)
    late = std::max(late, std::fabs(expected.left[i]));
  EXPECT_GT(late, 1e-4f) << "the held note must still sound";
}

// Steals in quick succession, by higher and lower notes (which need shorter
// and longer rings than the voices they take), at several voice and unison
// counts and rates: the vector builds, whose tails read the stolen rings in
// place, give the samples of the baseline build, whose tails are rendered
// whole at each steal.
TEST(EngineRender, RandomStealsMatchTheBaselineBitForBit)
{
  struct Case {
    double rate;
    uint32_t blockLength, nVoiceRaw, nUnisonRaw, seed;
  };
  const Case cases[] = {{48000.0, 64, 3, 1, 1},
                        {48000.0, 128, 15, 7, 2},
                        {96000.0, 64, 0, 0, 3},
                        {44100.0, 100, 9, 3, 4}};
  for (const Case &c : cases) {
    // Pitches across the keyboard every few hundred frames, some on the
    // same frame, released after a while.
    std::vector<NoteScript> script;
    uint32_t random = c.seed;
    auto next = [&](uint32_t n) {
      random = random * 1664525u + 1013904223u;
      return (random >> 8) % n;
    };
    uint64_t frame = 0;
    for (int32_t id = 1; id <= 120; ++id) {
      frame += next(4) == 0 ? 0 : next(700);
      const int16_t pitch = int16_t(16 + next(100));
      script.push_back({uint32_t(frame / c.blockLength), true, uint32_t(frame % c.blockLength), id,
                        pitch, 0.3f + 0.1f * float(next(8))});
      const uint64_t off = frame + 200 + next(3000);
      script.push_back(
        {uint32_t(off / c.blockLength), false, uint32_t(off % c.blockLength), id, 0, 0.0f});
    }
    const uint32_t blocks = uint32_t(frame / c.blockLength) + 40;
    const ParameterSetup setup = [&](GlobalParameter &p) {
      setRaw(p, ParameterID::nVoice, c.nVoiceRaw);
      setRaw(p, ParameterID::nUnison, c.nUnisonRaw);
      setRaw(p, ParameterID::lowpassR, 0.01);
      setRaw(p, ParameterID::randomFrequency, 0.2);
    };
    std::unique_ptr<DSPInterface> baseline(DspBaseline::createEngine());
    const Rendered expected = renderScript(*baseline, c.rate, blocks, c.blockLength, script, setup);
    std::vector<std::unique_ptr<DSPInterface>> engines;
    if (hasAvx()) engines.emplace_back(DspAvx::createEngine());
    if (hasAvx2()) engines.emplace_back(DspAvx2::createEngine());
    if (hasAvx512()) engines.emplace_back(DspAvx512::createEngine());
    for (auto &dsp : engines) {
      const Rendered got = renderScript(*dsp, c.rate, blocks, c.blockLength, script, setup);
      ASSERT_EQ(got.left, expected.left) << "seed " << c.seed;
      ASSERT_EQ(got.right, expected.right) << "seed " << c.seed;
    }
  }
}

TEST(EngineRender, SameInputGivesTheSameOutput)
{
  auto make = []() -> std::unique_ptr<DSPInterface> {
    if (hasAvx2()) return std::unique_ptr<DSPInterface>(DspAvx2::createEngine());
    return std::unique_ptr<DSPInterface>(DspBaseline::createEngine());
  };
  auto first = make(), second = make();
  const Rendered a = renderScript(*first, 44100.0, 8, 100, busyScript, busySetup);
  const Rendered b = renderScript(*second, 44100.0, 8, 100, busyScript, busySetup);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

TEST(EngineRender, PlayingNotesAllocatesNothing)
{
  std::vector<std::unique_ptr<DSPInterface>> engines;
  engines.emplace_back(DspBaseline::createEngine());
  if (hasAvx()) engines.emplace_back(DspAvx::createEngine());
  if (hasAvx2()) engines.emplace_back(DspAvx2::createEngine());
  if (hasAvx512()) engines.emplace_back(DspAvx512::createEngine());
  std::vector<float> l(256), r(256);
  for (auto &dsp : engines) {
    busySetup(dsp->parameters());
    dsp->prepare(48000.0);
    allocations = 0;
    countAllocations = true;
    for (uint32_t b = 0; b < 10; ++b) {
      dsp->updateParameters(120.0f);
      for (const auto &n : busyScript)
        if (n.block == b) dsp->queueNote(n.isNoteOn, n.frame, n.noteId, n.pitch, 0.0f, n.velocity);
      dsp->render(l.size(), l.data(), r.data());
    }
    dsp->noteOn(1, 60, 0.0f, 1.0f);
    dsp->noteOff(1);
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
  }
}

#if defined(__x86_64__)
  #include <xmmintrin.h>

// The engine flushes denormals only while it runs; the host's mode is left
// as it was.
TEST(EngineRender, CallersFloatingPointModeIsRestored)
{
  std::unique_ptr<DSPInterface> engine(DspBaseline::createEngine());
  DSPInterface &dsp = *engine;
  dsp.prepare(48000.0);
  dsp.updateParameters(120.0f);
  std::vector<float> l(64), r(64);
  const unsigned saved = _mm_getcsr();
  const unsigned probe = (saved & ~0x8040u) | 0x6000u; // no flushing, round toward zero
  _mm_setcsr(probe);
  dsp.noteOn(1, 60, 0.0f, 1.0f);
  const unsigned afterNoteOn = _mm_getcsr();
  dsp.render(l.size(), l.data(), r.data());
  const unsigned afterRender = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(afterNoteOn, probe);
  EXPECT_EQ(afterRender, probe);

  // ... and does not change the sound.
  std::unique_ptr<DSPInterface> plain(DspBaseline::createEngine()),
    probed(DspBaseline::createEngine());
  const Rendered expected = renderScript(*plain, 48000.0, 4, 64, busyScript, busySetup);
  _mm_setcsr(probe);
  const Rendered got = renderScript(*probed, 48000.0, 4, 64, busyScript, busySetup);
  _mm_setcsr(saved);
  EXPECT_EQ(got.left, expected.left);
}
#endif
