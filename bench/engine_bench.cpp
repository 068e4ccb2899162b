// CPU cost of the engine builds: one second of audio at 48000 Hz with all 16
// voices sounding, note-on costs, and the engine's size. Run all of them in
// one go; compare the builds by the ratios between their figures.
#include "dspcore.hpp"
#include "parameter.hpp"

#define DSPCORE_NAMESPACE BenchProbe
#include "engine.hpp"
#undef DSPCORE_NAMESPACE

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace Steinberg::Synth;

namespace {

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 64;
constexpr uint32_t secondFrames = 48000;

enum Build { avx512, avx2, avx, baseline, reference };

std::unique_ptr<DSPInterface> makeEngine(Build build)
{
  switch (build) {
  case avx512: return std::unique_ptr<DSPInterface>(DspAvx512::createEngine());
  case avx2: return std::unique_ptr<DSPInterface>(DspAvx2::createEngine());
  case avx: return std::unique_ptr<DSPInterface>(DspAvx::createEngine());
  case baseline: return std::unique_ptr<DSPInterface>(DspBaseline::createEngine());
  default: return std::unique_ptr<DSPInterface>(DspBaseline::createReferenceEngine());
  }
}

bool supported(Build build)
{
  if (build == avx512) return __builtin_cpu_supports("avx512f");
  if (build == avx2) return __builtin_cpu_supports("avx2");
  if (build == avx) return __builtin_cpu_supports("avx");
  return true;
}

std::unique_ptr<DSPInterface> prepared(Build build, uint32_t nVoiceRaw, uint32_t nUnisonRaw)
{
  auto dsp = makeEngine(build);
  dsp->parameters().value[ParameterID::nVoice]->setFromInt(nVoiceRaw);
  dsp->parameters().value[ParameterID::nUnison]->setFromInt(nUnisonRaw);
  dsp->prepare(sampleRate);
  dsp->updateParameters(120.0f);
  return dsp;
}

void queueChord(DSPInterface &dsp)
{
  for (int32_t v = 0; v < 16; ++v)
    dsp.queueNote(true, 0, 40 + 2 * v, int16_t(40 + 2 * v), 0.0f, 0.8f);
}

// Real-time factor: CPU seconds per second of audio, as the iteration time.
void renderSecond(benchmark::State &state, Build build, uint32_t retriggerFrames)
{
  if (!supported(build)) {
    state.SkipWithError("instruction set not available");
    return;
  }
  auto dsp = prepared(build, 15, 0);
  std::vector<float> l(blockLength), r(blockLength);
  queueChord(*dsp);
  uint32_t sinceTrigger = 0;
  for (auto _ : state) {
    for (uint32_t done = 0; done < secondFrames; done += blockLength) {
      dsp->updateParameters(120.0f);
      if (retriggerFrames && sinceTrigger >= retriggerFrames) {
        queueChord(*dsp);
        sinceTrigger = 0;
      }
      dsp->render(blockLength, l.data(), r.data());
      sinceTrigger += blockLength;
    }
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["realTimeFactor"] = benchmark::Counter(
    double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One note-on: the same note again, so it re-triggers the same voices.
void noteOnCost(benchmark::State &state, Build build, uint32_t nUnisonRaw)
{
  if (!supported(build)) {
    state.SkipWithError("instruction set not available");
    return;
  }
  auto dsp = prepared(build, 15, nUnisonRaw);
  for (auto _ : state) dsp->noteOn(60, 60, 0.0f, 0.8f);
}

// This thread's CPU time: on a shared machine, time spent waiting for the
// core is not counted.
double threadSeconds()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A note-on that steals eight sounding voices and renders their tails.
void stealCost(benchmark::State &state, Build build)
{
  if (!supported(build)) {
    state.SkipWithError("instruction set not available");
    return;
  }
  auto dsp = prepared(build, 15, 7);
  std::vector<float> l(blockLength), r(blockLength);
  int32_t id = 0;
  dsp->noteOn(id++, 50, 0.0f, 0.8f);
  dsp->noteOn(id++, 55, 0.0f, 0.8f);
  dsp->render(blockLength, l.data(), r.data());
  for (auto _ : state) {
    // A block between note-ons, as in a host: it keeps the stolen voices
    // sounding and lifts the per-block limit on tails. Only the note-on is
    // timed.
    dsp->render(blockLength, l.data(), r.data());
    const double begin = threadSeconds();
    dsp->noteOn(id, int16_t(40 + id % 40), 0.0f, 0.8f);
    state.SetIterationTime(threadSeconds() - begin);
    ++id;
  }
}

void engineSize(benchmark::State &state)
{
  for (auto _ : state) benchmark::DoNotOptimize(sizeof(BenchProbe::Engine));
  state.counters["bytes"] = double(sizeof(BenchProbe::Engine));
}

} // namespace

BENCHMARK_CAPTURE(renderSecond, held_AVX512, avx512, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, held_AVX2, avx2, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, held_AVX, avx, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, held_Baseline, baseline, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, held_Reference, reference, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, retrigger100ms_AVX512, avx512, 4800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, retrigger100ms_AVX2, avx2, 4800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, retrigger100ms_AVX, avx, 4800)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, retrigger100ms_Baseline, baseline, 4800)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderSecond, retrigger100ms_Reference, reference, 4800)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(noteOnCost, single_AVX2, avx2, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, single_Reference, reference, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, unison8_AVX512, avx512, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, unison8_AVX2, avx2, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, unison8_AVX, avx, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, unison8_Baseline, baseline, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(noteOnCost, unison8_Reference, reference, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stealCost, unison8_AVX512, avx512)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stealCost, unison8_AVX2, avx2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stealCost, unison8_AVX, avx)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stealCost, unison8_Baseline, baseline)
  ->UseManualTime()
  ->Unit(benchmark::kMicrosecond);
BENCHMARK(engineSize);

BENCHMARK_MAIN();
