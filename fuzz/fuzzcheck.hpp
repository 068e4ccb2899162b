// What every harness asserts: a broken promise aborts, so libFuzzer keeps the
// input that broke it, and the report says which promise it was.
#pragma once

#include "outputbound.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace KelmoraFuzz {

// No sample the engine renders is louder: every voice cut off at the runaway
// level and the steal tails at theirs, times the largest output gain.
constexpr double maxOutputLevel = EngineBound::outputCeiling;

[[noreturn]] inline void fail(const char *what, double value)
{
  std::fprintf(stderr, "fuzz check failed: %s (%g)\n", what, value);
  std::abort();
}

inline void expect(bool condition, const char *what, double value = 0.0)
{
  if (!condition) fail(what, value);
}

// Every sample a number, none beyond maxOutputLevel.
inline void expectAudio(const float *samples, long count)
{
  for (long i = 0; i < count; ++i) {
    expect(std::isfinite(samples[i]), "output sample is finite", samples[i]);
    expect(std::fabs(double(samples[i])) <= maxOutputLevel, "output sample is bounded", samples[i]);
  }
}

inline void expectNormalized(double value, const char *what)
{
  expect(std::isfinite(value) && value >= 0.0 && value <= 1.0, what, value);
}

} // namespace KelmoraFuzz
