// The exciter of a group of voices: a saw-like oscillator mixed with noise, held
// for the attack and faded over the decay, through a one-pole lowpass; and
// the gate that fades the comb output in over the attack.
#pragma once

#include "blocks.hpp"
#include "coefficients.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"
#include "statebound.hpp"

namespace DSPCORE_NAMESPACE {

// Deviation of the exciter's Gaussian noise.
constexpr float exciterNoiseDeviation = 0.1666f;

struct Exciter {
  LaneInts counter; // samples left of the hold, then of the decay
  LaneInts decaySamples;
  LaneInts decaying; // flags, 0 or -1
  LaneInts done;
  LaneFloats noiseMix;
  LaneFloats phaseIncrement;
  LaneFloats phase;
  LaneFloats skew;
  LaneFloats lowpassK;
  LaneFloats lowpassState;
  LaneFloats gateK;
  LaneFloats gateValue;
  LaneFloats gateRamp;
  LaneFloats gateIncrement;

  // A lane as a new engine holds it: no burst, every counter and filter at 0.
  void reset(unsigned l)
  {
    int32_t *ints[] = {counter, decaySamples, decaying, done};
    for (int32_t *field : ints) field[l] = 0;
    float *floats[] = {noiseMix,     phaseIncrement, phase,     skew,     lowpassK,
                       lowpassState, gateK,          gateValue, gateRamp, gateIncrement};
    for (float *field : floats) field[l] = 0.0f;
  }

  // Lanes whose filters (the lowpass and the gate's smoothing) have run away.
  VecI runaway() const { return runawayLanes(lowpassState) | runawayLanes(gateValue); }
  // Whether what the lane hands on to its next note has run away: the saw's
  // phase goes on from where it is (the rest starts afresh at a trigger).
  bool carriesRunaway(unsigned l) const { return stateRunaway(phase[l]); }

  // A lane whose burst has ended draws no more noise.
  bool drawsNoise(unsigned lane) const { return !done[lane]; }

  // Frames from now in which the lane's burst draws noise: what is left of
  // the hold, then of the decay (the noise does not change when it ends).
  int32_t framesDrawingNoise(unsigned lane) const
  {
    if (done[lane]) return 0;
    const int32_t holdLeft = counter[lane] > 1 ? counter[lane] - 1 : 0;
    if (decaying[lane]) return holdLeft + 1;
    return holdLeft + 1 + (decaySamples[lane] > 1 ? decaySamples[lane] : 1);
  }

  void trigger(unsigned l, const EngineParameters &p, const StageCoefficients &c, float frequency,
               float fs)
  {
    // Below 1 kHz the saw is all falling edge; its rising part widens up to
    // half the period at 5 kHz.
    constexpr float narrowFrequency = 1000.0f;
    constexpr float skewRange = 4000.0f;
    constexpr float skewPerHertz = 0.00016666666f;
    constexpr float narrowestSkew = 0.00001f;
    constexpr float widestSkew = 0.5f;
    constexpr float highestIncrement = 0.99999f;

    const double attack = p.exciterAttack;
    noiseMix[l] = float(p.exciterNoiseMix);
    counter[l] = floorToInt(attack * double(fs));
    decaySamples[l] = floorToInt(p.exciterDecay * double(fs));
    decaying[l] = 0;
    done[l] = 0;
    // Above half the sample rate (or not a number, from a broken tuning): a
    // constant level instead of an oscillation.
    if (!(fabsf(frequency) <= 0.5f * fs)) frequency = 0.0f;
    float increment = frequency / fs;
    increment =
      increment < 0.0f ? 0.0f : (increment > highestIncrement ? highestIncrement : increment);
    phaseIncrement[l] = increment;
    float s;
    if (frequency <= narrowFrequency) {
      s = narrowestSkew;
    } else if (frequency - narrowFrequency >= skewRange) {
      s = widestSkew;
    } else {
      s = (frequency - narrowFrequency) * skewPerHertz;
      s = s < narrowestSkew ? narrowestSkew : (s > widestSkew ? widestSkew : s);
    }
    skew[l] = s;
    lowpassState[l] = 0.0f;
    lowpassK[l] = c.exciterLowpass;
    gateIncrement[l] = float(1.0 / (attack * double(fs)));
    gateK[l] = c.exciterGate;
    gateValue[l] = 0.0f;
    gateRamp[l] = 0.0f;
  }

  // One sample of the burst, 0 once it has ended.
  template<typename Ops> typename Ops::F burst(const Ops a, typename Ops::F noise, float gain)
  {
    using F = typename Ops::F;
    using I = typename Ops::I;
    using M = typename Ops::M;

    const M ended = a.loadFlag(done);
    const M live = maskNot(ended);
    const F sk = a.load(skew);
    F ph = a.load(phase) + a.load(phaseIncrement);
    ph = select(ph >= sk, ph - 1.0f, ph);
    const F saw = select(ph >= 0.0f, ph / sk - 0.5f, ph / (sk - 1.0f) - 0.5f);

    I count = a.load(counter) - 1;
    F s = saw + (noise - saw) * a.load(noiseMix);

    const M isDecaying = a.loadFlag(decaying);
    const M runOut = count <= 0;
    const I decayLength = a.load(decaySamples);
    // A zero-length decay ends the burst instead of dividing by zero.
    const F faded =
      select(decayLength > 0, toFloat(count) * s / toFloat(decayLength), splatAs(s, 0.0f));
    s = select(isDecaying, faded, s);
    const M startDecay = maskNot(isDecaying) & runOut;
    count = select(startDecay, decayLength, count);

    F lp = a.load(lowpassState);
    lp = lp + a.load(lowpassK) * (s - lp);
    const F x = select(ended, splatAs(s, 0.0f), lp * gain);

    a.storeIf(live, phase, ph);
    a.storeIf(live, counter, count);
    a.storeIf(live, lowpassState, lp);
    a.storeFlag(decaying, M(isDecaying | startDecay));
    a.storeFlag(done, M(ended | (isDecaying & runOut)));
    return x;
  }

  // The gate's level this sample: a ramp over the attack, smoothed.
  template<typename Ops> typename Ops::F gate(const Ops a)
  {
    using F = typename Ops::F;
    const F ramp = a.load(gateRamp) + a.load(gateIncrement);
    F value = a.load(gateValue);
    value = value + a.load(gateK) * (select(ramp < 1.0f, ramp, splatAs(value, 1.0f)) - value);
    a.store(gateRamp, ramp);
    a.store(gateValue, value);
    return value;
  }
};

} // namespace DSPCORE_NAMESPACE
