// The processor with the real engine builds under hostile automation and
// under settings whose loops run away: only finite, bounded samples reach the
// host, and the instrument afterwards plays as a new one does.
#include "dspcore.hpp"
#include "hostdata.hpp"
#include "outputbound.hpp"
#include "processortest.hpp"
#include "scales.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

using EngineBound::outputCeiling;

// The ceiling counts the largest gain the parameters allow; a wider "gain" or
// "boost" range must raise it.
TEST(OutputCeiling, CountsTheLargestOutputGain)
{
  using Synth::Scales;
  EXPECT_EQ(Scales::gainScale.getMax() * Scales::boostScale.getMax(),
            EngineBound::largestOutputGain);
}

struct Build {
  std::string name;
  std::function<DSPInterface *()> create;
};
void PrintTo(const Build &build, std::ostream *out) { *out << build.name; }

std::vector<Build> buildsOfThisMachine()
{
  std::vector<Build> builds = {{"Baseline", DspBaseline::createEngine}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx")) builds.push_back({"AVX", DspAvx::createEngine});
  if (__builtin_cpu_supports("avx2")) builds.push_back({"AVX2", DspAvx2::createEngine});
  if (__builtin_cpu_supports("avx512f")) builds.push_back({"AVX512", DspAvx512::createEngine});
#endif
  return builds;
}

using Change = std::function<void(Synth::GlobalParameter &)>;

struct Instrument {
  explicit Instrument(DSPInterface *engine) : processor(owned(new TestProcessor(engine)))
  {
    processor->initialize(nullptr);
  }
  ~Instrument() { processor->terminate(); }

  void start(
    double sampleRate, const Change &change = [](Synth::GlobalParameter &) {})
  {
    processor->setActive(false);
    StreamOf state(stateBlock(change));
    processor->setState(&state);
    auto setup = setupAt(sampleRate);
    processor->setupProcessing(setup);
    processor->setActive(true);
  }

  // Runs one block; returns its samples, left then right.
  std::vector<float> run(int32 frames)
  {
    processor->process(block.prepare(frames, 0.0f));
    block.changes.clear();
    block.events.clear();
    std::vector<float> out(block.left.begin(), block.left.begin() + frames);
    out.insert(out.end(), block.right.begin(), block.right.begin() + frames);
    return out;
  }

  std::vector<float> play(int32 frames, int32 blockLength = 512)
  {
    std::vector<float> out;
    for (int32 done = 0; done < frames; done += blockLength) {
      const auto b = run(std::min(blockLength, frames - done));
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }

  IPtr<TestProcessor> processor;
  Block block{4096};
};

// Samples that are not finite or not below the ceiling.
int64_t outOfBounds(const std::vector<float> &samples)
{
  int64_t count = 0;
  for (float x : samples) count += !(std::fabs(double(x)) <= outputCeiling);
  return count;
}

double peakOf(const std::vector<float> &samples)
{
  double peak = 0.0;
  for (float x : samples) peak = std::max(peak, std::fabs(double(x)));
  return peak;
}

double rmsOf(const std::vector<float> &samples)
{
  double sum = 0.0;
  for (float x : samples) sum += double(x) * double(x);
  return std::sqrt(sum / double(samples.size()));
}

// A note at the defaults, on an instrument restarted with the default state.
std::vector<float> defaultNote(Instrument &instrument)
{
  instrument.start(48000.0);
  instrument.block.events.noteOn(0, 7, 60, 1.0f);
  auto out = instrument.play(12000);
  instrument.block.events.noteOff(0, 7, 60);
  const auto rest = instrument.play(12000);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

TEST(EventsPastTheBlock, PlayAtItsLastFrameAndNeverAfterDeactivation)
{
  const Build build = buildsOfThisMachine().back();
  Instrument late(build.create()), last(build.create());
  late.start(48000.0);
  last.start(48000.0);
  late.block.events.noteOn(3000, 1, 60, 1.0f);
  last.block.events.noteOn(255, 1, 60, 1.0f);
  EXPECT_EQ(late.run(256), last.run(256));
  const auto sounding = late.play(4800);
  EXPECT_EQ(sounding, last.play(4800));
  EXPECT_GT(peakOf(sounding), 0.01);

  // Played and gone with the voices that deactivation frees: nothing waits
  // for frame 3000 of a later block.
  late.block.events.noteOn(3000, 2, 64, 1.0f);
  late.run(256);
  late.processor->setActive(false);
  late.processor->setActive(true);
  EXPECT_EQ(peakOf(late.run(4096)), 0.0);
}

class Soak : public testing::TestWithParam<Build> {};

// Every parameter random in [0, 1] every block, random block lengths
// (0 and odd ones included), chords, steals, unison, events past the block's
// end, state restores of random values, and a change of sample rate.
TEST_P(Soak, RandomAutomationNeverSendsAnythingButBoundedSamples)
{
  Instrument instrument(GetParam().create());
  instrument.start(48000.0);
  std::mt19937 random(20261221);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32 lengths[] = {0, 1, 7, 64, 127, 333, 512, 1024, 4096};

  int64_t frames = 0;
  int64_t bad = 0;
  int32 nextId = 0;
  bool rateChanged = false;
  while (frames < 3 * 48000) {
    const int32 length = lengths[random() % (sizeof lengths / sizeof lengths[0])];
    for (ParamID id = 0; id < PID::ID_ENUM_LENGTH; ++id) {
      // Bypass now and then, so that both ramps are crossed.
      const double value = id == PID::bypass ? (random() % 40 == 0 ? 1.0 : 0.0) : unit(random);
      instrument.block.changes.add(id, {value});
    }
    const int notes = int(random() % 5);
    for (int k = 0; k < notes; ++k) {
      const int32 offset = int32(random() % uint32(length + 64));
      const int16 pitch = int16(random() % 128);
      if (random() % 3 == 0)
        instrument.block.events.noteOff(offset, nextId - int32(random() % 8), pitch);
      else
        instrument.block.events.noteOn(offset, random() % 4 == 0 ? -1 : nextId++, pitch,
                                       float(unit(random)));
    }
    if (random() % 60 == 0) {
      const auto state = stateBlock([&](Synth::GlobalParameter &t) {
        for (auto &v : t.value) v->setFromNormalized(unit(random));
      });
      StreamOf stream(state);
      instrument.processor->setState(&stream);
    }
    if (!rateChanged && frames > 48000) {
      rateChanged = true;
      instrument.processor->setActive(false);
      auto setup = setupAt(96000.0);
      instrument.processor->setupProcessing(setup);
      instrument.processor->setActive(true);
    }
    bad += outOfBounds(instrument.run(length));
    frames += length;
  }
  EXPECT_EQ(bad, 0) << "samples not finite or beyond " << outputCeiling;

  // Ring everything out: every voice re-triggered and released quickly,
  // then silence until the comb delays have decayed to nothing.
  instrument.start(48000.0, [](Synth::GlobalParameter &t) {
    t.value[PID::nVoice]->setFromInt(15);
    t.value[PID::nUnison]->setFromInt(0);
    t.value[PID::lowpassR]->setFromNormalized(0.0);
  });
  for (int32 id = 0; id < 16; ++id)
    instrument.block.events.noteOn(0, 1000 + id, int16(40 + id), 1.0f);
  instrument.run(512);
  for (int32 id = 0; id < 16; ++id) instrument.block.events.noteOff(0, 1000 + id, 0);
  instrument.play(2 * 48000);

  // The oscillator of each voice's exciter keeps its phase from note to note
  // by design (a new instance starts it at 0), and the string network carries
  // that rounding far, so the note is compared by its level, not sample by
  // sample. Voices the guard silenced start exactly as new (RunawaySetting).
  Instrument fresh(GetParam().create());
  const double expected = rmsOf(defaultNote(fresh));
  const double played = rmsOf(defaultNote(instrument));
  EXPECT_GT(expected, 0.01);
  EXPECT_NEAR(played / expected, 1.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Builds, Soak, testing::ValuesIn(buildsOfThisMachine()),
                         [](const testing::TestParamInfo<Build> &info) { return info.param.name; });

struct Runaway {
  const char *name;
  Change change;
  std::vector<int16> pitches;
};
void PrintTo(const Runaway &runaway, std::ostream *out) { *out << runaway.name; }

void serialWithoutCompressor(Synth::GlobalParameter &t)
{
  t.value[PID::connection]->setFromInt(1);
  t.value[PID::compressor]->setFromInt(0);
}

const Runaway runaways[] = {
  {"SerialNoCompressorLowestHighpass",
   [](Synth::GlobalParameter &t) {
     serialWithoutCompressor(t);
     t.value[PID::highpassCutoff]->setFromNormalized(0.0);
   },
   {60, 64, 67}},
  {"SerialNoCompressorHighestSustain",
   [](Synth::GlobalParameter &t) {
     serialWithoutCompressor(t);
     t.value[PID::lowpassS]->setFromNormalized(1.0);
   },
   {60, 64, 67}},
  // The compressor holds the output down while the loops grow on inside.
  {"SerialWithCompressorLowestHighpass",
   [](Synth::GlobalParameter &t) {
     t.value[PID::connection]->setFromInt(1);
     t.value[PID::highpassCutoff]->setFromNormalized(0.0);
   },
   {60, 64, 67}},
  {"SerialHighestNote",
   [](Synth::GlobalParameter &t) { t.value[PID::connection]->setFromInt(1); },
   {127}},
  // A stored state with every value in range.
  {"StoredHighOctaveShortCombs",
   [](Synth::GlobalParameter &t) {
     serialWithoutCompressor(t);
     t.value[PID::octave]->setFromInt(16);
     for (uint32 s = 0; s < PID::nString; ++s) t.value[PID::frequency0 + s]->setFromFloat(1000.0);
     for (uint32 c = 0; c < PID::nComb; ++c) t.value[PID::combTime0 + c]->setFromNormalized(0.0);
   },
   {60}},
};

class RunawaySetting : public testing::TestWithParam<Runaway> {};

// Held for three seconds: bounded output, the runaway voices silenced, the
// same samples from every build, and the next note at the defaults exactly
// as on a new instance.
TEST_P(RunawaySetting, IsSilencedAndTheInstrumentPlaysOnAsNew)
{
  std::vector<float> first;
  for (const Build &build : buildsOfThisMachine()) {
    SCOPED_TRACE(build.name);
    Instrument instrument(build.create());
    instrument.start(48000.0, GetParam().change);
    int32 id = 0;
    for (int16 pitch : GetParam().pitches) instrument.block.events.noteOn(0, id++, pitch, 1.0f);
    const auto held = instrument.play(3 * 48000);
    EXPECT_EQ(outOfBounds(held), 0);
    const std::vector<float> end(held.end() - 2 * 4800, held.end());
    EXPECT_EQ(peakOf(end), 0.0) << "the runaway voices still sound";
    if (first.empty()) first = held;
    EXPECT_TRUE(held == first) << "builds differ";

    Instrument fresh(build.create());
    EXPECT_EQ(defaultNote(instrument), defaultNote(fresh));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, RunawaySetting, testing::ValuesIn(runaways),
                         [](const testing::TestParamInfo<Runaway> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
