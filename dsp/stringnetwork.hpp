// The 24 strings of a group of voices: feedback delay lines at twice the sample
// rate with a lowpass in the loop and a highpass at the output, excited one
// after another and colliding with the previous string's output. Each string
// keeps one run of memory per lane.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"
#include "lanes.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned nString = engineStringCount;
constexpr uint32_t stringLength = 32768; // entries, two per sample
constexpr int32_t entryMask = int32_t(stringLength - 1);
// Floats per lane run: the two extra entries, plus padding so that the same
// position in different lanes and strings falls in different cache sets.
constexpr int32_t stringMirror = 128; // entries 0..127 repeated after entry 32767
constexpr int32_t stringStride = int32_t(stringLength) + 2 + stringMirror + 80;
// Entries written since a trigger, counted up to this; anything past the
// longest delay means "all written".
constexpr int32_t stringFilledCap = int32_t(stringLength) + 2;
// Frames the vector path renders stage by stage between two note events.
constexpr unsigned segmentCapacity = 64;
static_assert(2 * segmentCapacity <= unsigned(stringMirror), "a segment reads past the end only into the repeated entries");
static_assert(nString % 2 == 0, "the vector path runs the strings in pairs");

// What every string reads from the engine in one sample.
struct SharedFrame {
  float exciterGain;
  float lowpassCutoff;
  float highpassCoefficient;
  float propagation;
};

// One string's loop state, held in registers while it runs.
template<typename F, typename I> struct StringRegisters {
  F lastInput, lowpass, highpass, fraction;
  I whole;
};

// A segment of frames for the vector path: the inputs per frame, and the
// signal passed along the chain and the sum of the outputs, per frame.
struct StringSegment {
  uint32_t frames;
  int32_t start; // write position before the first frame
  VecI filled[segmentCapacity];
  VecF lowpassCoefficient[segmentCapacity];
  const SharedFrame *shared;
  VecF x[segmentCapacity];
  VecF previous[segmentCapacity];
  VecF sum[segmentCapacity];
};

// All 24 strings of a voice advance together, so one write position.
struct StringNetwork : RingWritePosition {
  LaneInts filled; // entries written since the trigger
  LaneInts whole[nString];
  LaneFloats fraction[nString];
  LaneFloats lastInput[nString];
  LaneFloats lowpass[nString]; // also the value fed back into the loop
  LaneFloats highpass[nString];
  // The previous string's output of the same frame lives in a register, and
  // the two filter coefficients are computed per frame, so neither is kept.
  LaneFloats distance;
  LaneInts serial;

  // One run per lane and string: run[0] mirrors entry 32767 and run[e + 1]
  // holds entry e, so that entries e - 1 and e are always adjacent; entries
  // 0..127 are repeated at run[32769 ..], so that a run of reads can go on
  // past the end without wrapping.
  alignas(64) float buffer[nString][nLane * stringStride];

  // clearMemory: zero the lane's runs. Otherwise entries not written since
  // this trigger read as zero through the fill mark, at no cost here.
  void trigger(unsigned l, const EngineParameters &p, float ratio, MinstdRandom &random,
    float fs, bool clearMemory)
  {
    // The random spread is measured from 12 Hz.
    constexpr double spreadOrigin = 12.0;
    for (unsigned s = 0; s < nString; ++s) {
      const double f = p.frequency[s] * double(ratio);
      const double spread = (f - spreadOrigin) * p.randomFrequency;
      const float lo = float(f - spread);
      const float hi = float(f + spread);
      const float freq = uniformRange(random, lo, hi);
      float delay = (fs + fs) / freq;
      if (delay > float(stringLength - 1))
        delay = float(stringLength - 1);
      else if (!(delay >= 0.0f))
        delay = 0.0f;
      const int32_t w = int32_t(delay);
      whole[s][l] = w;
      fraction[s][l] = delay - float(w);
    }
    serial[l] = p.connection != 0 ? -1 : 0;
    distance[l] = float(p.distance);
    for (unsigned s = 0; s < nString; ++s) {
      lastInput[s][l] = 0.0f;
      lowpass[s][l] = 0.0f;
      highpass[s][l] = 0.0f;
    }
    if (clearMemory) {
      for (unsigned s = 0; s < nString; ++s)
        for (int32_t e = 0; e < stringStride; ++e) buffer[s][l * stringStride + e] = 0.0f;
      filled[l] = stringFilledCap;
    } else {
      filled[l] = 0;
    }
  }

  // The first sounding lane of a group sets the shared write position; a
  // lane joining others takes it over (its memory starts afresh anyway).
  void leadPosition(unsigned lane) { commonWrite = write[lane]; }
  void joinCommonPosition(unsigned lane) { write[lane] = commonWrite; }

  // One frame of all strings of the lanes selected by `a`: returns the
  // average of their outputs.
  template<typename Ops>
  typename Ops::F step(const Ops a, typename Ops::F x, typename Ops::F lowpassCoefficient,
    const SharedFrame &shared)
  {
    using F = typename Ops::F;
    const int32_t w1 = (writePosition(a) + 1) & entryMask;
    const int32_t w2 = (w1 + 1) & entryMask;
    const auto fill = advanceFilled(a.load(filled));
    a.store(filled, fill);
    const F gap = a.load(distance);
    const auto isSerial = a.loadFlag(serial);
    F sum = splatAs(x, 0.0f);
    F previous = sum;
    for (unsigned s = 0; s < nString; ++s) {
      auto r = load(a, s);
      const F threshold = s == 0 ? gap : gap - previous;
      float *run = buffer[s];
      const auto read = [&](F &first, F &second) {
        a.readPair(run, stringStride, (w2 - r.whole) & entryMask, first, second);
      };
      const F out = sample(a, run, r, x, threshold, shared.propagation,
        shared.highpassCoefficient, lowpassCoefficient, w1, w2, fill, read);
      store(a, s, r);
      previous = out;
      sum = sum + out;
      x = select(isSerial, out, x);
    }
    setWritePosition(a, w2);
    return sum * averageOfStrings;
  }

  // All strings over a segment of frames (the vector path): each pair of
  // strings runs over every frame before the next pair, so its memory stays
  // in cache. Leaves the averaged output in segment.sum. With MaskedVecOps
  // the other lanes, and the shared write position, stay untouched.
  template<typename Ops> void runSegment(const Ops ops, StringSegment &segment)
  {
    const uint32_t frames = segment.frames;
    const int32_t start = segment.start;
    VecI f = ops.load(filled);
    for (uint32_t t = 0; t < frames; ++t) segment.filled[t] = f = advanceFilled(f);
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = VecF{};
    // Away from both ends of the lines the writes need no wrapping or
    // repeating (the usual case).
    const int32_t firstWrite = (start + 1) & entryMask;
    const int32_t lastWrite = firstWrite + 2 * int32_t(frames - 1);
    const bool plainWrite = firstWrite >= stringMirror && lastWrite < entryMask - 1;
    for (unsigned s = 0; s < nString; s += 2) {
      // Once every lane has written as far back as both strings read since
      // its trigger, the reads need no check (written only grows).
      bool allWritten = true;
      for (unsigned l = 0; l < nLane; ++l) {
        const int32_t written = segment.filled[0][l];
        allWritten &= whole[s][l] + 1 < written && whole[s + 1][l] + 1 < written;
      }
      if (allWritten && plainWrite)
        runPair<true, true>(ops, s, segment);
      else if (allWritten)
        runPair<true, false>(ops, s, segment);
      else if (plainWrite)
        runPair<false, true>(ops, s, segment);
      else
        runPair<false, false>(ops, s, segment);
    }
    ops.store(filled, segment.filled[frames - 1]);
    setWritePosition(ops, (start + 2 * int32_t(frames)) & entryMask);
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = segment.sum[t] * averageOfStrings;
  }

private:
  static constexpr float averageOfStrings = 1.0f / float(nString);

  using RingWritePosition::setWritePosition;
  // Stolen lanes only: the shared position stays the sounding voices'.
  void setWritePosition(const MaskedVecOps &a, int32_t position)
  {
    a.store(write, VecOps::splatInt(position));
  }

  template<typename Ops>
  StringRegisters<typename Ops::F, typename Ops::I> load(const Ops &a, unsigned s) const
  {
    return {a.load(lastInput[s]), a.load(lowpass[s]), a.load(highpass[s]), a.load(fraction[s]),
      a.load(whole[s])};
  }

  template<typename Ops>
  void store(const Ops &a, unsigned s, const StringRegisters<typename Ops::F, typename Ops::I> &r)
  {
    a.storeAll(lastInput[s], r.lastInput);
    a.storeAll(lowpass[s], r.lowpass);
    a.storeAll(highpass[s], r.highpass);
  }

  template<typename I> static I advanceFilled(I fill)
  {
    fill = fill + 2;
    return select(fill > stringFilledCap, splatAs(fill, stringFilledCap), fill);
  }

  // One sample of one string: collision with the gap left by the previous
  // string, the loop written at twice the rate, the fractional read, the loop
  // lowpass (also the feedback) and the output highpass. Returns the output;
  // `x` becomes the collided input.
  // allWritten: every lane has written its whole line since its trigger.
  // plainWrite: the write positions are known to be away from both ends.
  template<bool allWritten = false, bool plainWrite = false, typename Ops, typename Reader>
  static typename Ops::F sample(const Ops &a, float *run,
    StringRegisters<typename Ops::F, typename Ops::I> &r, typename Ops::F &x,
    typename Ops::F threshold, float propagation, float highpassCoefficient,
    typename Ops::F lowpassCoefficient, int32_t w1, int32_t w2, typename Ops::I fill,
    const Reader &read)
  {
    using F = typename Ops::F;
    using M = typename Ops::M;

    const F excess = positivePart(x - threshold);
    const F collided = x - propagation * excess;
    x = collided;

    const F t = collided + r.lowpass;
    const F half = (t + r.lastInput) * 0.5f;
    a.writePair(run, stringStride, w1 + 1, half, t);
    if (!plainWrite) {
      if (w1 == entryMask)
        a.writePair(run, stringStride, 0, half, t);
      else if (w2 == entryMask)
        a.writeOne(run, stringStride, 0, t);
      else if (w1 < stringMirror)
        a.writePair(run, stringStride, w1 + 1 + int32_t(stringLength), half, t);
    }
    r.lastInput = t;

    // Entries not written since the trigger read as the zeros a full clear
    // would have left.
    F va, vb;
    read(vb, va);
    if (!allWritten) {
      va = select(M(r.whole < fill), va, splatAs(va, 0.0f));
      vb = select(M(r.whole + 1 < fill), vb, splatAs(vb, 0.0f));
    }
    const F v = va - r.fraction * (va - vb);

    r.lowpass = r.lowpass + lowpassCoefficient * (v - r.lowpass);
    r.highpass = (v - highpassCoefficient * v) + highpassCoefficient * r.highpass;
    return v - r.highpass;
  }

  // Two strings per pass over the frames: the second takes the first's
  // output of the same frame straight from a register.
  template<bool allWritten, bool plainWrite, typename Ops>
  void runPair(const Ops ops, unsigned s0, StringSegment &segment)
  {
    const int32_t start = segment.start;
    const VecF gap = ops.load(distance);
    const VecI isSerial = ops.loadFlag(serial);
    auto r0 = load(ops, s0);
    auto r1 = load(ops, s0 + 1);
    float *run0 = buffer[s0];
    float *run1 = buffer[s0 + 1];
    // Read positions of the first frame; later frames follow two entries
    // apart, into the repeated entries past the end if need be.
    const float *lanes0[nLane];
    const float *lanes1[nLane];
    const VecI firstRead0 = ((start + 2) - r0.whole) & entryMask;
    const VecI firstRead1 = ((start + 2) - r1.whole) & entryMask;
    for (unsigned l = 0; l < nLane; ++l) {
      lanes0[l] = run0 + l * stringStride + firstRead0[l];
      lanes1[l] = run1 + l * stringStride + firstRead1[l];
    }
    for (uint32_t t = 0; t < segment.frames; ++t) {
      const int32_t offset = 2 * int32_t(t);
      const int32_t w1 = (start + 1 + offset) & entryMask;
      const int32_t w2 = (w1 + 1) & entryMask;
      const float p = segment.shared[t].propagation;
      const float hp = segment.shared[t].highpassCoefficient;
      const VecF lp = segment.lowpassCoefficient[t];
      VecF xt = segment.x[t];

      const VecF threshold0 = s0 == 0 ? gap : gap - segment.previous[t];
      const VecF out0 = sample<allWritten, plainWrite>(ops, run0, r0, xt, threshold0, p, hp, lp,
        w1, w2, segment.filled[t],
        [&](VecF &first, VecF &second) { ops.readPairs(lanes0, offset, first, second); });
      xt = select(isSerial, out0, xt);

      const VecF out1 = sample<allWritten, plainWrite>(ops, run1, r1, xt, gap - out0, p, hp, lp,
        w1, w2, segment.filled[t],
        [&](VecF &first, VecF &second) { ops.readPairs(lanes1, offset, first, second); });
      segment.previous[t] = out1;
      segment.sum[t] = (segment.sum[t] + out0) + out1;
      segment.x[t] = select(isSerial, out1, xt);
    }
    store(ops, s0, r0);
    store(ops, s0 + 1, r1);
  }
};

} // namespace DSPCORE_NAMESPACE
