// The optional peak-hold compressor at each voice's output, for a group of
// voices: a new peak sets the gain that brings it to the threshold, held for
// "compressorTime", then the target recovers by 1 % per sample, followed by
// a one-pole.
#pragma once

#include "blocks.hpp"
#include "coefficients.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"
#include "statebound.hpp"

namespace DSPCORE_NAMESPACE {

template<typename F, typename I> struct CompressorState {
  F k, gain, threshold, targetGain, peak;
  I holdCounter, holdSamples;
};

template<typename F, typename I> inline F compressorStep(CompressorState<F, I> &c, F y)
{
  constexpr float recoveryPerSample = 1.01f;
  F a = select(y < 0.0f, -y, y);
  auto newPeak = a > c.peak;
  c.peak = select(newPeak, a, c.peak);
  c.targetGain = select(newPeak, c.threshold / a, c.targetGain);
  c.holdCounter = select(newPeak, c.holdSamples, c.holdCounter);
  I n = c.holdCounter;
  auto holding = n > 0;
  c.holdCounter = select(holding, n - 1, c.holdCounter);
  F recovered = c.targetGain * recoveryPerSample;
  recovered = select(recovered > 1.0f, splatAs(y, 1.0f), recovered);
  c.targetGain = select(holding, c.targetGain, recovered);
  c.peak = select(holding, c.peak, c.threshold);
  c.gain = c.gain + c.k * (c.targetGain - c.gain);
  return y * c.gain;
}

struct Compressor {
  LaneInts on; // flags, 0 or -1
  LaneFloats k;
  LaneFloats gain;
  LaneFloats threshold;
  LaneFloats targetGain;
  LaneFloats peak;
  LaneInts holdCounter;
  LaneInts holdSamples;

  // A lane as a new engine holds it.
  void reset(unsigned l)
  {
    on[l] = -1;
    k[l] = 0.0f;
    gain[l] = 0.0f;
    threshold[l] = 0.1f;
    targetGain[l] = 1.0f;
    peak[l] = 0.0f;
    holdCounter[l] = 0;
    holdSamples[l] = 100;
  }

  // Lanes whose gains have run away.
  VecI runaway() const { return runawayLanes(gain) | runawayLanes(targetGain); }

  // Lane l takes over lane v of `from` as it stands.
  void takeLane(unsigned l, const Compressor &from, unsigned v)
  {
    on[l] = from.on[v];
    k[l] = from.k[v];
    gain[l] = from.gain[v];
    threshold[l] = from.threshold[v];
    targetGain[l] = from.targetGain[v];
    peak[l] = from.peak[v];
    holdCounter[l] = from.holdCounter[v];
    holdSamples[l] = from.holdSamples[v];
  }

  void trigger(unsigned l, const EngineParameters &p, const StageCoefficients &c, float fs)
  {
    on[l] = p.compressor != 0 ? -1 : 0;
    k[l] = c.compressor;
    gain[l] = 1.0f;
    threshold[l] = float(p.compressorThreshold);
    targetGain[l] = 1.0f;
    peak[l] = 0.0f;
    holdCounter[l] = 0;
    holdSamples[l] = floorToInt(p.compressorTime * double(fs));
  }

  template<typename Ops> CompressorState<typename Ops::F, typename Ops::I> load(const Ops &a) const
  {
    return {a.load(k),    a.load(gain),        a.load(threshold),  a.load(targetGain),
            a.load(peak), a.load(holdCounter), a.load(holdSamples)};
  }

  // Only the fields a step changes, and only in lanes of `m`.
  template<typename Ops> void storeIf(const Ops &a, typename Ops::M m,
                                      const CompressorState<typename Ops::F, typename Ops::I> &c)
  {
    a.storeIf(m, gain, c.gain);
    a.storeIf(m, targetGain, c.targetGain);
    a.storeIf(m, peak, c.peak);
    a.storeIf(m, holdCounter, c.holdCounter);
  }

  // y compressed in the lanes where the compressor is on.
  template<typename Ops> typename Ops::F step(const Ops a, typename Ops::F y)
  {
    using M = typename Ops::M;
    const M isOn = a.loadFlag(on);
    if (!anyLane(M(isOn & a.active()))) return y;
    auto c = load(a);
    const auto compressed = compressorStep(c, y);
    storeIf(a, isOn, c);
    return select(isOn, compressed, y);
  }
};

// Lanes in `m` move on to `next`; the others keep `c`.
template<typename M, typename F, typename I>
inline void advanceLanes(M m, CompressorState<F, I> &c, const CompressorState<F, I> &next)
{
  c.gain = select(m, next.gain, c.gain);
  c.targetGain = select(m, next.targetGain, c.targetGain);
  c.peak = select(m, next.peak, c.peak);
  c.holdCounter = select(m, next.holdCounter, c.holdCounter);
}

} // namespace DSPCORE_NAMESPACE
