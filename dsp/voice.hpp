// Eight voices side by side. Every field is an array over the lanes; the
// delay lines interleave the lanes entry by entry so that one sample of all
// eight voices touches contiguous memory.
#pragma once

#include "blocks.hpp"
#include "lanes.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned nString = 24;
constexpr unsigned nComb = 8;
constexpr uint32_t stringLength = 32768; // entries, two per sample
constexpr uint32_t combLength = 512;
// Floats per lane run: the two extra entries, plus padding so that the same
// position in different lanes and strings falls in different cache sets.
constexpr int32_t stringMirror = 128; // entries 0..127 repeated after entry 32767
constexpr int32_t stringStride = int32_t(stringLength) + 2 + stringMirror + 80;
constexpr uint32_t combStride = combLength * nLane + 16;
// Entries written since a trigger, counted up to this; anything past the
// longest delay means "all written".
constexpr int32_t stringFilledCap = int32_t(stringLength) + 2;

// Voice states and envelope stages, stored as plain integers per lane.
constexpr int32_t voiceHeld = 0;
constexpr int32_t voiceReleased = 1;
constexpr int32_t voiceFree = 2;
constexpr int32_t stageAttack = 0;
constexpr int32_t stageDecay = 1;
constexpr int32_t stageRelease = 2;
constexpr int32_t stageTail = 3;
constexpr int32_t stageDone = 4;

constexpr float envelopeTailLevel = 0.00001f;

struct alignas(64) VoiceGroup {
  using Lf = float[nLane];
  using Li = int32_t[nLane];

  // Voice
  alignas(32) Li state;
  alignas(32) Li noteId;
  alignas(32) Lf velocityGain;
  alignas(32) Lf pan;
  alignas(32) Lf level;
  alignas(32) Li compressorOn;
  alignas(32) Li fadeCounter;
  alignas(32) Lf fadeLength;

  // Exciter
  alignas(32) Li exciterCounter;
  alignas(32) Li decaySamples;
  alignas(32) Li decaying;
  alignas(32) Li exciterDone;
  alignas(32) Lf noiseMix;
  alignas(32) Lf phaseIncrement;
  alignas(32) Lf phase;
  alignas(32) Lf skew;
  alignas(32) Lf exciterLowpassK;
  alignas(32) Lf exciterLowpassState;
  alignas(32) Lf gateK;
  alignas(32) Lf gateValue;
  alignas(32) Lf gateRamp;
  alignas(32) Lf gateIncrement;

  // Comb delays: all eight of a voice advance together, so one write index.
  alignas(32) Li combWrite;
  alignas(32) Li combDelay[nComb];
  alignas(32) Lf combLast[nComb];

  // Strings: all 24 of a voice advance together, so one write index.
  alignas(32) Li stringWrite;
  alignas(32) Li stringFilled; // entries written since the trigger
  alignas(32) Li whole[nString];
  alignas(32) Lf fraction[nString];
  alignas(32) Lf lastInput[nString];
  alignas(32) Lf lowpass[nString]; // also the value fed back into the loop
  alignas(32) Lf highpass[nString];
  // The previous string's output of the same frame lives in a register, and
  // the two filter coefficients are computed per frame, so neither is kept.
  alignas(32) Lf distance;
  alignas(32) Li serial;

  // Lowpass envelope
  alignas(32) Li tailLength;
  alignas(32) Li tailCounter;
  alignas(32) Lf envelopeK;
  alignas(32) Lf envelopeValue;
  alignas(32) Li stage;
  alignas(32) Li attackCounter;
  alignas(32) Lf decayTime;
  alignas(32) Lf releaseTime;
  alignas(32) Lf sustainLevel;
  alignas(32) Lf envelopeOutput;
  double attackTime[nLane]; // seconds, to follow changes of "lowpassA"

  // Output highpass: sections 1 (a) and 2 (b).
  alignas(32) Lf hx0a, hx0b, hx1a, hx1b, hx2a, hx2b;
  alignas(32) Lf hy0a, hy0b, hy1a, hy1b, hy2a, hy2b;

  // Compressor
  alignas(32) Lf compressorK;
  alignas(32) Lf compressorGain;
  alignas(32) Lf compressorThreshold;
  alignas(32) Lf targetGain;
  alignas(32) Lf peak;
  alignas(32) Li holdCounter;
  alignas(32) Li holdSamples;

  // Where the vector path writes next (all sounding lanes share it).
  int32_t commonCombWrite;
  int32_t commonStringWrite;

  alignas(64) float combBuffer[nComb][combStride];
  // One run per lane and string: run[0] mirrors entry 32767 and run[e + 1]
  // holds entry e, so that entries e - 1 and e are always adjacent; entries
  // 0..127 are repeated at run[32769 ..], so that a run of reads can go on
  // past the end without wrapping.
  alignas(64) float stringBuffer[nString][nLane * stringStride];
};

// Output highpass: two biquads, the second fed with the first's previous
// output. State order x0, x1, x2, y0, y1, y2 per section.
template<typename F> struct HighpassState {
  F x0a, x0b, x1a, x1b, x2a, x2b, y0a, y0b, y1a, y1b, y2a, y2b;
};

template<typename F> inline F outputHighpassStep(HighpassState<F> &h, F m)
{
  h.x0a = m;
  h.x0b = h.y0a;
  h.y0a = (((h.x0a + h.x2a) * 0.997585475f - h.x1a * 1.99517095f) + 1.99800384f * h.y1a)
    - 0.998005211f * h.y2a;
  h.y0b = (((h.x0b - 2.0f * h.x1b) + h.x2b) + 1.99946392f * h.y1b) - 0.99946469f * h.y2b;
  h.x2a = h.x1a;
  h.x2b = h.x1b;
  h.x1a = h.x0a;
  h.x1b = h.x0b;
  h.y2a = h.y1a;
  h.y2b = h.y1b;
  h.y1a = h.y0a;
  h.y1b = h.y0b;
  return h.y0b;
}

template<typename F, typename I> struct CompressorState {
  F k, gain, threshold, targetGain, peak;
  I holdCounter, holdSamples;
};

// Peak hold, then 1 % per sample recovery of the target, then a one-pole.
template<typename F, typename I> inline F compressorStep(CompressorState<F, I> &c, F y)
{
  F a = select(y < 0.0f, -y, y);
  auto newPeak = a > c.peak;
  c.peak = select(newPeak, a, c.peak);
  c.targetGain = select(newPeak, c.threshold / a, c.targetGain);
  c.holdCounter = select(newPeak, c.holdSamples, c.holdCounter);
  I n = c.holdCounter;
  auto holding = n > 0;
  c.holdCounter = select(holding, n - 1, c.holdCounter);
  F recovered = c.targetGain * 1.01f;
  recovered = select(recovered > 1.0f, splatAs(y, 1.0f), recovered);
  c.targetGain = select(holding, c.targetGain, recovered);
  c.peak = select(holding, c.peak, c.threshold);
  c.gain = c.gain + c.k * (c.targetGain - c.gain);
  return y * c.gain;
}

} // namespace DSPCORE_NAMESPACE

namespace DSPCORE_NAMESPACE {

// The attack ends inside the sample loop; its decay coefficient needs the
// exact (double) form, so those rare lanes are finished one by one.
inline void enterDecay(VoiceGroup &g, unsigned lane, float sampleRate)
{
  g.envelopeK[lane] = onePoleCoefficient(1.0 / double(g.decayTime[lane]), sampleRate);
}
inline void enterDecay(VoiceGroup &g, const LaneOps &a, bool ends, float sampleRate)
{
  if (ends) enterDecay(g, a.lane, sampleRate);
}
inline void enterDecay(VoiceGroup &g, const VecOps &a, VecI ends, float sampleRate)
{
  ends &= a.mask;
  if (!anyLane(ends)) return;
  for (unsigned l = 0; l < nLane; ++l)
    if (ends[l]) enterDecay(g, l, sampleRate);
}

// Write positions: a lane runs on its own index; the vector form runs every
// sounding lane of the group on the group's shared one.
inline int32_t combWritePosition(const VoiceGroup &g, const LaneOps &a) { return g.combWrite[a.lane]; }
inline int32_t combWritePosition(const VoiceGroup &g, const VecOps &) { return g.commonCombWrite; }
inline int32_t stringWritePosition(const VoiceGroup &g, const LaneOps &a) { return g.stringWrite[a.lane]; }
inline int32_t stringWritePosition(const VoiceGroup &g, const VecOps &) { return g.commonStringWrite; }
inline void setCombWritePosition(VoiceGroup &g, const LaneOps &a, int32_t position)
{
  g.combWrite[a.lane] = position;
}
inline void setCombWritePosition(VoiceGroup &g, const VecOps &a, int32_t position)
{
  g.commonCombWrite = position;
  a.store(g.combWrite, VecOps::splatInt(position));
}
inline void setStringWritePosition(VoiceGroup &g, const LaneOps &a, int32_t position)
{
  g.stringWrite[a.lane] = position;
}
inline void setStringWritePosition(VoiceGroup &g, const VecOps &a, int32_t position)
{
  g.commonStringWrite = position;
  a.store(g.stringWrite, VecOps::splatInt(position));
}

// What the first stage of a frame hands to the strings and the output.
template<typename F, typename M> struct FrontResult {
  F stringInput;
  F lowpassCoefficient;
  F fadeFactor;
  M fading;
};

// Exciter, combs, gate, lowpass envelope and end-of-note countdown of one
// frame. Nothing here depends on the strings.
template<typename Ops>
inline FrontResult<typename Ops::F, typename Ops::M> frontStep(VoiceGroup &g, const Ops a,
  typename Ops::F noise, float exciterGain, float lowpassCutoff, float fs)
{
  using F = typename Ops::F;
  using I = typename Ops::I;
  using M = typename Ops::M;

  // Exciter.
  const M done = a.loadFlag(g.exciterDone);
  const M live = maskNot(done);
  F x;
  {
    const F skew = a.load(g.skew);
    F phase = a.load(g.phase) + a.load(g.phaseIncrement);
    phase = select(phase >= skew, phase - 1.0f, phase);
    const F saw = select(phase >= 0.0f, phase / skew - 0.5f, phase / (skew - 1.0f) - 0.5f);

    I counter = a.load(g.exciterCounter) - 1;
    F s = saw + (noise - saw) * a.load(g.noiseMix);

    const M decaying = a.loadFlag(g.decaying);
    const M ended = counter <= 0;
    const I decaySamples = a.load(g.decaySamples);
    // A zero-length decay ends the burst instead of dividing by zero.
    const F faded = select(
      decaySamples > 0, toFloat(counter) * s / toFloat(decaySamples), splatAs(s, 0.0f));
    s = select(decaying, faded, s);
    const M startDecay = maskNot(decaying) & ended;
    counter = select(startDecay, decaySamples, counter);

    F lowpass = a.load(g.exciterLowpassState);
    lowpass = lowpass + a.load(g.exciterLowpassK) * (s - lowpass);
    x = select(done, splatAs(s, 0.0f), lowpass * exciterGain);

    a.storeIf(live, g.phase, phase);
    a.storeIf(live, g.exciterCounter, counter);
    a.storeIf(live, g.exciterLowpassState, lowpass);
    a.storeFlag(g.decaying, M(decaying | startDecay));
    a.storeFlag(g.exciterDone, M(done | (decaying & ended)));
  }

  // Comb delays in series.
  const int32_t combPosition = int32_t((uint32_t(combWritePosition(g, a)) + 1) & (combLength - 1));
  for (unsigned c = 0; c < nComb; ++c) {
    float *buffer = g.combBuffer[c];
    a.writeEntryKeep(buffer, uint32_t(combPosition), x - 0.3f * a.load(g.combLast[c]));
    const I readPosition = (combPosition - a.load(g.combDelay[c])) & int32_t(combLength - 1);
    const F out = a.readEntry(buffer, readPosition);
    a.store(g.combLast[c], out);
    x = x - out;
  }
  setCombWritePosition(g, a, combPosition);

  // Gate.
  const F gateRamp = a.load(g.gateRamp) + a.load(g.gateIncrement);
  F gateValue = a.load(g.gateValue);
  gateValue = gateValue
    + a.load(g.gateK) * (select(gateRamp < 1.0f, gateRamp, splatAs(x, 1.0f)) - gateValue);
  a.store(g.gateRamp, gateRamp);
  a.store(g.gateValue, gateValue);

  FrontResult<F, M> result;
  result.stringInput = gateValue * x;

  // Lowpass envelope.
  F env;
  I stage = a.load(g.stage);
  {
    const F value = a.load(g.envelopeValue);
    const F k = a.load(g.envelopeK);
    const M isAttack = stage == stageAttack;
    const M isDecay = stage == stageDecay;
    const M isRelease = stage == stageRelease;
    const M isTail = stage == stageTail;

    const I attackCounter = a.load(g.attackCounter) - 1;
    const F attackValue = value + k * (1.0f - value);
    // Ends at 0 or below: a countdown that starts at 0 must end too.
    const M attackEnds = isAttack & (attackCounter <= 0);

    const F decayValue = value + k * (a.load(g.sustainLevel) - value);

    const F releaseValue = value - k * value;
    const M toTail = isRelease & (releaseValue < envelopeTailLevel);

    const I tailLength = a.load(g.tailLength);
    const I tailCounter = a.load(g.tailCounter) - 1;
    const F tailOutput = toFloat(tailCounter) * envelopeTailLevel / toFloat(tailLength);
    const M tailEnds = isTail & (tailCounter == 0);

    const F zero = splatAs(value, 0.0f);
    env = select(isAttack, attackValue,
      select(isDecay, decayValue,
        select(isRelease, select(toTail, splatAs(value, envelopeTailLevel), releaseValue),
          select(isTail, tailOutput, zero))));
    const F newValue = select(isAttack, attackValue,
      select(isDecay, decayValue,
        select(isRelease, releaseValue, select(isTail, select(tailEnds, zero, tailOutput), value))));

    a.storeIf(isAttack, g.attackCounter, attackCounter);
    a.storeIf(isTail, g.tailCounter, tailCounter);
    a.storeIf(toTail, g.tailCounter, tailLength);
    stage = select(attackEnds, Ops::splatInt(stageDecay), stage);
    stage = select(toTail, Ops::splatInt(stageTail), stage);
    stage = select(tailEnds, Ops::splatInt(stageDone), stage);
    a.store(g.stage, stage);
    a.store(g.envelopeValue, newValue);
    a.store(g.envelopeOutput, env);
    enterDecay(g, a, attackEnds, fs);
  }
  a.store(g.level, env * a.load(g.velocityGain));
  result.lowpassCoefficient = approxLowpassCoefficient(env * lowpassCutoff / fs);

  // End-of-note fade countdown; the voice is free after this frame.
  result.fading = stage == stageDone;
  const I fadeCounter = a.load(g.fadeCounter) - 1;
  result.fadeFactor = toFloat(fadeCounter) / a.load(g.fadeLength);
  a.storeIf(result.fading, g.fadeCounter, fadeCounter);
  a.storeIf(M(result.fading & (fadeCounter <= 0)), g.state, Ops::splatInt(voiceFree));
  return result;
}

// One string's loop state, held in registers while it runs.
template<typename F, typename I> struct StringRegisters {
  F lastInput, lowpass, highpass, fraction;
  I whole;
};

template<typename Ops>
inline StringRegisters<typename Ops::F, typename Ops::I> loadString(
  const VoiceGroup &g, const Ops &a, unsigned s)
{
  return {a.load(g.lastInput[s]), a.load(g.lowpass[s]), a.load(g.highpass[s]),
    a.load(g.fraction[s]), a.load(g.whole[s])};
}

template<typename Ops>
inline void storeString(
  VoiceGroup &g, const Ops &a, unsigned s, const StringRegisters<typename Ops::F, typename Ops::I> &r)
{
  a.storeAll(g.lastInput[s], r.lastInput);
  a.storeAll(g.lowpass[s], r.lowpass);
  a.storeAll(g.highpass[s], r.highpass);
}

// One sample of one string: collision with the gap left by the previous
// string, the loop written at twice the rate, the fractional read, the loop
// lowpass (also the feedback) and the output highpass. Returns the output;
// `x` becomes the collided input.
// allWritten: every lane has written its whole line since its trigger.
// plainWrite: the write positions are known to be away from both ends.
template<bool allWritten = false, bool plainWrite = false, typename Ops, typename Reader>
inline typename Ops::F stringStep(const Ops &a, float *buffer,
  StringRegisters<typename Ops::F, typename Ops::I> &r, typename Ops::F &x,
  typename Ops::F threshold, float propagation, float highpassCoefficient,
  typename Ops::F lowpassCoefficient, int32_t w1, int32_t w2, typename Ops::I filled,
  const Reader &read)
{
  using F = typename Ops::F;
  using M = typename Ops::M;
  constexpr int32_t entryMask = int32_t(stringLength - 1);

  const F excess = positivePart(x - threshold);
  const F collided = x - propagation * excess;
  x = collided;

  const F t = collided + r.lowpass;
  const F half = (t + r.lastInput) * 0.5f;
  a.writePair(buffer, stringStride, w1 + 1, half, t);
  if (!plainWrite) {
    if (w1 == entryMask)
      a.writePair(buffer, stringStride, 0, half, t);
    else if (w2 == entryMask)
      a.writeOne(buffer, stringStride, 0, t);
    else if (w1 < stringMirror)
      a.writePair(buffer, stringStride, w1 + 1 + int32_t(stringLength), half, t);
  }
  r.lastInput = t;

  // Entries not written since the trigger read as the zeros a full clear
  // would have left.
  F va, vb;
  read(vb, va);
  if (!allWritten) {
    va = select(M(r.whole < filled), va, splatAs(va, 0.0f));
    vb = select(M(r.whole + 1 < filled), vb, splatAs(vb, 0.0f));
  }
  const F v = va - r.fraction * (va - vb);

  r.lowpass = r.lowpass + lowpassCoefficient * (v - r.lowpass);
  r.highpass = (v - highpassCoefficient * v) + highpassCoefficient * r.highpass;
  return v - r.highpass;
}

template<typename I> inline I advanceFilled(I filled)
{
  filled = filled + 2;
  return select(filled > stringFilledCap, splatAs(filled, stringFilledCap), filled);
}

// Output highpass, compressor, end-of-note fade, velocity and pan.
template<typename Ops>
inline void backStep(VoiceGroup &g, const Ops a, typename Ops::F mix,
  const FrontResult<typename Ops::F, typename Ops::M> &front, typename Ops::F &left,
  typename Ops::F &right)
{
  using F = typename Ops::F;
  using I = typename Ops::I;
  using M = typename Ops::M;

  HighpassState<F> h{a.load(g.hx0a), a.load(g.hx0b), a.load(g.hx1a), a.load(g.hx1b),
    a.load(g.hx2a), a.load(g.hx2b), a.load(g.hy0a), a.load(g.hy0b), a.load(g.hy1a),
    a.load(g.hy1b), a.load(g.hy2a), a.load(g.hy2b)};
  F y = outputHighpassStep(h, mix);
  a.store(g.hx0a, h.x0a), a.store(g.hx0b, h.x0b), a.store(g.hx1a, h.x1a);
  a.store(g.hx1b, h.x1b), a.store(g.hx2a, h.x2a), a.store(g.hx2b, h.x2b);
  a.store(g.hy0a, h.y0a), a.store(g.hy0b, h.y0b), a.store(g.hy1a, h.y1a);
  a.store(g.hy1b, h.y1b), a.store(g.hy2a, h.y2a), a.store(g.hy2b, h.y2b);

  const M compressorOn = a.loadFlag(g.compressorOn);
  if (anyLane(M(compressorOn & a.active()))) {
    CompressorState<F, I> c{a.load(g.compressorK), a.load(g.compressorGain),
      a.load(g.compressorThreshold), a.load(g.targetGain), a.load(g.peak),
      a.load(g.holdCounter), a.load(g.holdSamples)};
    const F compressed = compressorStep(c, y);
    y = select(compressorOn, compressed, y);
    a.storeIf(compressorOn, g.compressorGain, c.gain);
    a.storeIf(compressorOn, g.targetGain, c.targetGain);
    a.storeIf(compressorOn, g.peak, c.peak);
    a.storeIf(compressorOn, g.holdCounter, c.holdCounter);
  }

  y = select(front.fading, y * front.fadeFactor, y);
  y = y * a.load(g.velocityGain);
  const F pan = a.load(g.pan);
  left = y - y * pan;
  right = y * pan;
}

// backStep over the frames of a segment, with the filter and compressor
// state held in registers; a lane keeps its state from the frame it was
// freed in.
inline void backSegment(VoiceGroup &g, const VecI *masks, const VecF *mix,
  const FrontResult<VecF, VecI> *front, uint32_t frames, VecF *left, VecF *right)
{
  const VecOps first{masks[0]};
  HighpassState<VecF> h{first.load(g.hx0a), first.load(g.hx0b), first.load(g.hx1a),
    first.load(g.hx1b), first.load(g.hx2a), first.load(g.hx2b), first.load(g.hy0a),
    first.load(g.hy0b), first.load(g.hy1a), first.load(g.hy1b), first.load(g.hy2a),
    first.load(g.hy2b)};
  CompressorState<VecF, VecI> c{first.load(g.compressorK), first.load(g.compressorGain),
    first.load(g.compressorThreshold), first.load(g.targetGain), first.load(g.peak),
    first.load(g.holdCounter), first.load(g.holdSamples)};
  const VecI compressorOn = first.loadFlag(g.compressorOn);
  const bool anyCompressor = anyLane(VecI(compressorOn & masks[0]));
  const VecF velocityGain = first.load(g.velocityGain);
  const VecF pan = first.load(g.pan);

  for (uint32_t t = 0; t < frames; ++t) {
    const VecI m = masks[t];
    HighpassState<VecF> hn = h;
    VecF y = outputHighpassStep(hn, mix[t]);
    h = HighpassState<VecF>{select(m, hn.x0a, h.x0a), select(m, hn.x0b, h.x0b),
      select(m, hn.x1a, h.x1a), select(m, hn.x1b, h.x1b), select(m, hn.x2a, h.x2a),
      select(m, hn.x2b, h.x2b), select(m, hn.y0a, h.y0a), select(m, hn.y0b, h.y0b),
      select(m, hn.y1a, h.y1a), select(m, hn.y1b, h.y1b), select(m, hn.y2a, h.y2a),
      select(m, hn.y2b, h.y2b)};

    if (anyCompressor) {
      CompressorState<VecF, VecI> cn = c;
      const VecF compressed = compressorStep(cn, y);
      y = select(compressorOn, compressed, y);
      const VecI on = compressorOn & m;
      c.gain = select(on, cn.gain, c.gain);
      c.targetGain = select(on, cn.targetGain, c.targetGain);
      c.peak = select(on, cn.peak, c.peak);
      c.holdCounter = select(on, cn.holdCounter, c.holdCounter);
    }

    y = select(front[t].fading, y * front[t].fadeFactor, y);
    y = y * velocityGain;
    left[t] = y - y * pan;
    right[t] = y * pan;
  }

  first.store(g.hx0a, h.x0a), first.store(g.hx0b, h.x0b), first.store(g.hx1a, h.x1a);
  first.store(g.hx1b, h.x1b), first.store(g.hx2a, h.x2a), first.store(g.hx2b, h.x2b);
  first.store(g.hy0a, h.y0a), first.store(g.hy0b, h.y0b), first.store(g.hy1a, h.y1a);
  first.store(g.hy1b, h.y1b), first.store(g.hy2a, h.y2a), first.store(g.hy2b, h.y2b);
  first.store(g.compressorGain, c.gain);
  first.store(g.targetGain, c.targetGain);
  first.store(g.peak, c.peak);
  first.store(g.holdCounter, c.holdCounter);
}

// What every voice reads from the engine in one sample.
struct SharedFrame {
  float exciterGain;
  float lowpassCutoff;
  float highpassCoefficient;
  float propagation;
};

// One whole frame of the voices selected by `a`, stage after stage.
template<typename Ops>
inline void processFrame(VoiceGroup &g, const Ops a, typename Ops::F noise,
  const SharedFrame &shared, float fs, typename Ops::F &left, typename Ops::F &right)
{
  using F = typename Ops::F;
  const auto front = frontStep(g, a, noise, shared.exciterGain, shared.lowpassCutoff, fs);

  const int32_t entryMask = int32_t(stringLength - 1);
  const int32_t w1 = (stringWritePosition(g, a) + 1) & entryMask;
  const int32_t w2 = (w1 + 1) & entryMask;
  const auto filled = advanceFilled(a.load(g.stringFilled));
  a.store(g.stringFilled, filled);
  const F distance = a.load(g.distance);
  const auto serial = a.loadFlag(g.serial);
  F x = front.stringInput;
  F sum = splatAs(x, 0.0f);
  F previous = sum;
  for (unsigned s = 0; s < nString; ++s) {
    auto r = loadString(g, a, s);
    const F threshold = s == 0 ? distance : distance - previous;
    float *buffer = g.stringBuffer[s];
    const auto read = [&](F &first, F &second) {
      a.readPair(buffer, stringStride, (w2 - r.whole) & entryMask, first, second);
    };
    const F out = stringStep(a, buffer, r, x, threshold, shared.propagation,
      shared.highpassCoefficient, front.lowpassCoefficient, w1, w2, filled, read);
    storeString(g, a, s, r);
    previous = out;
    sum = sum + out;
    x = select(serial, out, x);
  }
  setStringWritePosition(g, a, w2);

  backStep(g, a, sum * 0.041666668f, front, left, right);
}

} // namespace DSPCORE_NAMESPACE
