// The cost of one pow call of the log scales, portable against the C
// library's, and of a whole LogScale::map: run them in one go and compare by
// the ratio of their figures.
#include "portablepow.hpp"
#include "scales.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Steinberg::Synth::Scales;

namespace {

// Positions in [0, 1] and the exponents of a few log scales and their
// inverses, as a block of parameter changes brings them.
struct Calls {
  std::vector<double> x, y;

  Calls()
  {
    const double exponents[] = {Scales::gainScale.getExpo(), Scales::boostScale.getExpo(),
                                Scales::lowpassCutoffScale.getExpo(),
                                Scales::propagationScale.getExpo(),
                                Scales::exciterLowpassCutoffScale.getExpo()};
    uint64_t state = 1;
    for (int n = 0; n < 1024; ++n) {
      state = state * 6364136223846793005 + 1442695040888963407;
      x.push_back(double(state >> 11) * 0x1p-53);
      const double expo = exponents[n % 5];
      y.push_back(n % 2 ? expo : 1.0 / expo);
    }
  }
};

template<typename Pow> void run(benchmark::State &state, Pow pow)
{
  static const Calls calls;
  for (auto _ : state) {
    double sum = 0.0;
    for (size_t n = 0; n < calls.x.size(); ++n) sum += pow(calls.x[n], calls.y[n]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(calls.x.size()));
}

void BM_CLibraryPow(benchmark::State &state)
{
  run(state, [](double x, double y) { return std::pow(x, y); });
}
BENCHMARK(BM_CLibraryPow);

void BM_PortablePow(benchmark::State &state)
{
  run(state, [](double x, double y) { return SomeDSP::PortablePow::pow(x, y); });
}
BENCHMARK(BM_PortablePow);

void BM_LogScaleMap(benchmark::State &state)
{
  static const Calls calls;
  const auto &scale = Scales::lowpassCutoffScale;
  for (auto _ : state) {
    double sum = 0.0;
    for (double x : calls.x) sum += scale.map(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(calls.x.size()));
}
BENCHMARK(BM_LogScaleMap);

} // namespace

BENCHMARK_MAIN();
