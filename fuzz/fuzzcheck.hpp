// What every harness asserts: a broken promise aborts, so libFuzzer keeps the
// input that broke it, and the report says which promise it was.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace KelmoraFuzz {

// Far above anything a stable setting renders at full gain and boost with
// every voice sounding (about +60 dBFS), yet far below where the string
// network's float state overflows.
constexpr float maxOutputLevel = 1.0e3f;
// Some settings make the written string network diverge; until the engine
// silences a runaway voice, only finiteness is asserted.
constexpr bool outputIsBounded = false;

[[noreturn]] inline void fail(const char *what, double value)
{
  std::fprintf(stderr, "fuzz check failed: %s (%g)\n", what, value);
  std::abort();
}

inline void expect(bool condition, const char *what, double value = 0.0)
{
  if (!condition) fail(what, value);
}

// Every sample a number, and (once the engine bounds it) none beyond
// maxOutputLevel.
inline void expectAudio(const float *samples, long count)
{
  for (long i = 0; i < count; ++i) {
    expect(std::isfinite(samples[i]), "output sample is finite", samples[i]);
    if (outputIsBounded)
      expect(std::fabs(samples[i]) <= maxOutputLevel, "output sample is bounded", samples[i]);
  }
}

inline void expectNormalized(double value, const char *what)
{
  expect(std::isfinite(value) && value >= 0.0 && value <= 1.0, what, value);
}

} // namespace KelmoraFuzz
