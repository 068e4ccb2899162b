// The exciters' noise: Gaussian numbers from the one generator all voices
// draw from, in turn. Numbers are computed ahead of need, a bounded amount
// per block, so that a block in which many bursts run (a chord's, and the
// tails of the voices it steals) mostly takes numbers already there. The
// numbers, and their order, are those of drawing each when it is needed.
#pragma once

#include "blocks.hpp"
#include "exciter.hpp"

namespace DSPCORE_NAMESPACE {

struct NoiseStream {
  // Enough for the bursts of a struck chord at 192 kHz and the tails of the
  // voices it steals (five note-ons of eight copies each: tens of thousands).
  static constexpr uint32_t capacity = 65536;
  static constexpr uint32_t mask = capacity - 1;

  MinstdRandom generator; // as after the last number computed
  uint32_t head = 0;      // the next number to draw
  uint32_t count = 0;     // numbers computed ahead
  float ahead[capacity];

  void seed(uint32_t s)
  {
    seedRandom(generator, s);
    head = count = 0;
  }

  float draw()
  {
    if (count == 0) return next();
    const float x = ahead[head];
    head = (head + 1) & mask;
    --count;
    return x;
  }

  // Computes up to n numbers ahead.
  void fill(uint32_t n)
  {
    for (; n > 0 && count < capacity; --n, ++count) ahead[(head + count) & mask] = next();
  }

private:
  float next() { return normalDraw(generator, 0.0f, exciterNoiseDeviation); }
};

} // namespace DSPCORE_NAMESPACE
