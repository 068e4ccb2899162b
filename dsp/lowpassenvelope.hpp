// The ADSR that moves the string lowpass cutoff, for a group of voices: one-pole
// segments towards 1, the sustain level and 0; once the release falls below
// the tail level, a short linear tail to 0.
#pragma once

#include "blocks.hpp"
#include "coefficients.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"
#include "statebound.hpp"

namespace DSPCORE_NAMESPACE {

constexpr int32_t stageAttack = 0;
constexpr int32_t stageDecay = 1;
constexpr int32_t stageRelease = 2;
constexpr int32_t stageTail = 3;
constexpr int32_t stageDone = 4;

constexpr float envelopeTailLevel = 0.00001f;
// Length of the linear tail.
constexpr double envelopeTailSeconds = 0.01;

inline float clamp01(double x) { return float(clampDouble(x, 0.0, 1.0)); }

struct LowpassEnvelope {
  LaneInts tailLength;
  LaneInts tailCounter;
  LaneFloats k;
  LaneFloats value; // carries over from one note to the next
  LaneInts stage;
  LaneInts attackCounter;
  LaneFloats decayTime;
  LaneFloats releaseTime;
  LaneFloats sustainLevel;
  double attackTime[nLane]; // seconds, to follow changes of "lowpassA"

  void prepare(float fs)
  {
    const int32_t length = floorToInt(envelopeTailSeconds * double(fs));
    for (unsigned l = 0; l < nLane; ++l) tailLength[l] = length;
  }

  // A lane as a new engine holds it (prepared at `fs`): done, at 0.
  void reset(unsigned l, float fs)
  {
    tailLength[l] = floorToInt(envelopeTailSeconds * double(fs));
    tailCounter[l] = 32;
    k[l] = 0.0f;
    value[l] = 0.0f;
    stage[l] = stageDone;
    attackCounter[l] = 0;
    decayTime[l] = 0.0f;
    releaseTime[l] = 0.0f;
    sustainLevel[l] = 1.0f;
    attackTime[l] = 0.0;
  }

  // Lanes whose level has run away; the level carries over into a lane's
  // next note.
  VecI runaway() const { return runawayLanes(value); }
  bool carriesRunaway(unsigned l) const { return stateRunaway(value[l]); }

  void trigger(unsigned l, const EngineParameters &p, const StageCoefficients &c, float fs)
  {
    const double a = p.lowpassA;
    stage[l] = stageAttack;
    sustainLevel[l] = clamp01(p.lowpassS);
    attackCounter[l] = floorToInt(a * double(fs));
    attackTime[l] = a;
    k[l] = c.attack;
    decayTime[l] = float(p.lowpassD);
    releaseTime[l] = float(p.lowpassR);
  }

  void release(unsigned l, float fs)
  {
    stage[l] = stageRelease;
    k[l] = onePoleCoefficient(1.0 / double(releaseTime[l]), fs);
  }

  // The per-block update of a sounding voice's times and levels.
  void update(unsigned l, const EngineParameters &p, const StageCoefficients &c, float fs)
  {
    const double a = p.lowpassA, d = p.lowpassD, s = p.lowpassS, r = p.lowpassR;
    const double rate = fs;
    switch (stage[l]) {
    case stageAttack:
      decayTime[l] = float(d);
      sustainLevel[l] = clamp01(s);
      releaseTime[l] = float(r);
      k[l] = c.attack;
      // An unchanged attack keeps counting down. A changed one ends
      // floor(A * fs) samples after its start, or at the next sample if
      // that point has passed.
      if (a != attackTime[l]) {
        const int32_t elapsed = floorToInt(attackTime[l] * rate) - attackCounter[l];
        attackCounter[l] = floorToInt(a * rate) - elapsed;
        attackTime[l] = a;
      }
      break;
    case stageDecay:
      decayTime[l] = float(d);
      sustainLevel[l] = clamp01(s);
      releaseTime[l] = float(r);
      k[l] = c.decay;
      break;
    case stageRelease:
      releaseTime[l] = float(r);
      k[l] = c.release;
      break;
    default: break;
    }
  }

  // One sample: returns the envelope's output; `done` marks the lanes whose
  // envelope has ended.
  template<typename Ops> typename Ops::F step(const Ops a, float fs, typename Ops::M &done)
  {
    using F = typename Ops::F;
    using I = typename Ops::I;
    using M = typename Ops::M;

    I st = a.load(stage);
    const F v = a.load(value);
    const F coefficient = a.load(k);
    // A held note's lanes are all in the decay (the sustain), which no step
    // leaves: that stage alone.
    if (allLanes(maskNot(a.active()) | M(st == stageDecay))) {
      const F decayValue = v + coefficient * (a.load(sustainLevel) - v);
      a.store(value, decayValue);
      done = M(st == stageDone);
      return decayValue;
    }
    const M isAttack = st == stageAttack;
    const M isDecay = st == stageDecay;
    const M isRelease = st == stageRelease;
    const M isTail = st == stageTail;

    const I attackLeft = a.load(attackCounter) - 1;
    const F attackValue = v + coefficient * (1.0f - v);
    // Ends at 0 or below: a countdown that starts at 0 must end too.
    const M attackEnds = isAttack & (attackLeft <= 0);

    const F decayValue = v + coefficient * (a.load(sustainLevel) - v);

    const F releaseValue = v - coefficient * v;
    const M toTail = isRelease & (releaseValue < envelopeTailLevel);

    const I length = a.load(tailLength);
    const I tailLeft = a.load(tailCounter) - 1;
    const F tailOutput = toFloat(tailLeft) * envelopeTailLevel / toFloat(length);
    const M tailEnds = isTail & (tailLeft == 0);

    const F zero = splatAs(v, 0.0f);
    const F out =
      select(isAttack, attackValue,
             select(isDecay, decayValue,
                    select(isRelease, select(toTail, splatAs(v, envelopeTailLevel), releaseValue),
                           select(isTail, tailOutput, zero))));
    const F next = select(isAttack, attackValue,
                          select(isDecay, decayValue,
                                 select(isRelease, releaseValue,
                                        select(isTail, select(tailEnds, zero, tailOutput), v))));

    a.storeIf(isAttack, attackCounter, attackLeft);
    a.storeIf(isTail, tailCounter, tailLeft);
    a.storeIf(toTail, tailCounter, length);
    st = select(attackEnds, Ops::splatInt(stageDecay), st);
    st = select(toTail, Ops::splatInt(stageTail), st);
    st = select(tailEnds, Ops::splatInt(stageDone), st);
    a.store(stage, st);
    a.store(value, next);
    enterDecay(a, attackEnds, fs);
    done = st == stageDone;
    return out;
  }

private:
  // The attack ends inside the sample loop; its decay coefficient needs the
  // exact (double) form, so those rare lanes are finished one by one.
  void enterDecay(unsigned l, float fs)
  {
    k[l] = onePoleCoefficient(1.0 / double(decayTime[l]), fs);
  }
  void enterDecay(const LaneOps &a, bool ends, float fs)
  {
    if (ends) enterDecay(a.lane, fs);
  }
  void enterDecay(const VecOps &a, VecI ends, float fs)
  {
    ends &= a.mask;
    if (!anyLane(ends)) return;
    for (unsigned l = 0; l < nLane; ++l)
      if (ends[l]) enterDecay(l, fs);
  }
};

} // namespace DSPCORE_NAMESPACE
