// One string's loop, whatever memory it runs on: one sample of it, and the
// vector path's run of one string over a segment through per-lane read and
// write pointers. The voices run it on their rings, the tails of stolen
// voices on a copy of what their reads reach.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"

#include <string.h>

namespace DSPCORE_NAMESPACE {

constexpr unsigned nString = engineStringCount;
constexpr uint32_t stringLength = 32768; // entries, two per sample: the longest ring
// Entries written since a trigger, counted up to this; anything past the
// longest delay means "all written".
constexpr int32_t stringFilledCap = int32_t(stringLength) + 2;
// Frames the vector path renders stage by stage between two note events.
constexpr unsigned segmentCapacity = 64;
constexpr float averageOfStrings = 1.0f / float(nString);

// What a string's reads over a segment find in its sounding lanes: entries
// all written since the trigger, some (each checked), or none (zeros).
enum class Reads { written, checked, nothing };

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

// The collision's propagation and the string highpass coefficient: the
// engine's per frame, the same in every lane (the voices), or each lane's
// own for the whole segment (tails, each fixed at its steal).
struct FrameCoefficients {
  const SharedFrame *frames;
  float propagation(uint32_t t) const { return frames[t].propagation; }
  float highpass(uint32_t t) const { return frames[t].highpassCoefficient; }
};

struct LaneCoefficients {
  VecF propagationOfLanes, highpassOfLanes;
  VecF propagation(uint32_t) const { return propagationOfLanes; }
  VecF highpass(uint32_t) const { return highpassOfLanes; }
};

template<typename I> inline I advanceFilled(I fill)
{
  fill = fill + 2;
  return select(fill > stringFilledCap, splatAs(fill, stringFilledCap), fill);
}

// One sample of one string: collision with the gap left by the previous
// string, the loop written at twice the rate, the fractional read, the loop
// lowpass (also the feedback) and the output highpass. Returns the output;
// `x` becomes the collided input.
// allWritten: the reads need no check (every lane has written as far back
// as the string reads since its trigger, or the reader gives zeros).
template<bool allWritten = false, typename Ops, typename P, typename Reader, typename Writer>
[[gnu::always_inline]] inline typename Ops::F
stringSample(const Ops &, StringRegisters<typename Ops::F, typename Ops::I> &r, typename Ops::F &x,
             typename Ops::F threshold, P propagation, P highpassCoefficient,
             typename Ops::F lowpassCoefficient, typename Ops::I fill, const Reader &read,
             const Writer &write)
{
  using F = typename Ops::F;
  using M = typename Ops::M;

  const F excess = positivePart(x - threshold);
  const F collided = x - propagation * excess;
  x = collided;

  const F t = collided + r.lowpass;
  const F half = (t + r.lastInput) * 0.5f;
  write(half, t);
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

// One string over frames t and t + 1: both frames' pairs read at once, and
// both frames' entries written at once. `x0`, `x1` become the collided
// inputs.
template<bool allWritten, bool readsZeros, typename Ops, typename Coefficients>
inline void stringTwoFrames(const Ops &ops, StringRegisters<VecF, VecI> &r,
                            const float *const *reads, float *const *writes, int32_t offset,
                            const Coefficients &k, const StringSegment &segment, uint32_t t,
                            VecF &x0, VecF &x1, VecF threshold0, VecF threshold1, VecF &out0,
                            VecF &out1)
{
  VecF older0{}, newer0{}, older1{}, newer1{};
  if (!readsZeros) ops.readPairsTwice(reads, offset, older0, newer0, older1, newer1);
  VecF half0, in0, half1, in1;
  out0 = stringSample<allWritten>(
    ops, r, x0, threshold0, k.propagation(t), k.highpass(t), segment.lowpassCoefficient[t],
    segment.filled[t],
    [&](VecF &first, VecF &second) {
      first = older0;
      second = newer0;
    },
    [&](VecF half, VecF v) {
      half0 = half;
      in0 = v;
    });
  out1 = stringSample<allWritten>(
    ops, r, x1, threshold1, k.propagation(t + 1), k.highpass(t + 1),
    segment.lowpassCoefficient[t + 1], segment.filled[t + 1],
    [&](VecF &first, VecF &second) {
      first = older1;
      second = newer1;
    },
    [&](VecF half, VecF v) {
      half1 = half;
      in1 = v;
    });
  ops.writePairsTwice(writes, offset, half0, in0, half1, in1);
}

// One string over the frames of a segment, reading and writing through
// per-lane pointers that advance two entries a frame. It takes the previous
// string's output and the (serial) input from the segment, and leaves its
// own there for the next. straight: every lane's pointers run straight on;
// otherwise `writeWrapped(offset, half, t)` writes each frame's entries.
// Inlined into its callers, so that the string's state stays in registers.
template<Reads reads, bool straight, typename Ops, typename Coefficients, typename WriteWrapped>
[[gnu::always_inline]] inline void
runStringFrames(const Ops ops, StringRegisters<VecF, VecI> &r, bool firstString, VecF gap,
                VecI isSerial, const float *const *readFrom, float *const *writes,
                const Coefficients &k, StringSegment &segment, const WriteWrapped &writeWrapped)
{
  // Zeros read need no check.
  constexpr bool allWritten = reads != Reads::checked;
  const auto passOn = [&](uint32_t t, VecF out, VecF collided) {
    segment.previous[t] = out;
    segment.sum[t] = segment.sum[t] + out;
    segment.x[t] = select(isSerial, out, collided);
  };
  uint32_t t = 0;
  // Two frames at a time where no read of the second frame is an entry the
  // first writes: four adjacent floats per lane read and written at once
  // instead of two pairs. Lanes that do not run are thrown away.
  const bool pairFrames = straight && allLanes(~ops.active() | (r.whole >= 4));
  if (pairFrames) {
    for (; t + 1 < segment.frames; t += 2) {
      const int32_t offset = 2 * int32_t(t);
      VecF x0 = segment.x[t], x1 = segment.x[t + 1];
      const VecF threshold0 = firstString ? gap : gap - segment.previous[t];
      const VecF threshold1 = firstString ? gap : gap - segment.previous[t + 1];
      VecF out0, out1;
      stringTwoFrames<allWritten, reads == Reads::nothing>(ops, r, readFrom, writes, offset, k,
                                                           segment, t, x0, x1, threshold0,
                                                           threshold1, out0, out1);
      passOn(t, out0, x0);
      passOn(t + 1, out1, x1);
    }
  }
  for (; t < segment.frames; ++t) {
    const int32_t offset = 2 * int32_t(t);
    VecF x = segment.x[t];
    const VecF threshold = firstString ? gap : gap - segment.previous[t];
    const VecF out = stringSample<allWritten>(
      ops, r, x, threshold, k.propagation(t), k.highpass(t), segment.lowpassCoefficient[t],
      segment.filled[t],
      [&](VecF &first, VecF &second) {
        if (reads == Reads::nothing)
          first = second = VecF{};
        else
          ops.readPairs(readFrom, offset, first, second);
      },
      [&](VecF half, VecF v) {
        if (straight)
          ops.writePairs(writes, offset, half, v);
        else
          writeWrapped(offset, half, v);
      });
    passOn(t, out, x);
  }
}

// The same in lanes that read only zeros yet and whose loop filters hold
// (positive) zeros, as at a note's start: the reads and the filters would
// give zeros and keep them (with finite coefficients), so only the
// collision and the writes are computed. Without `writes` the entries
// written are never read (a tail's longer delays).
template<bool straight, bool writes, typename Ops, typename Coefficients, typename WriteWrapped>
[[gnu::always_inline]] inline void
runQuietStringFrames(const Ops ops, StringRegisters<VecF, VecI> &r, bool firstString, VecF gap,
                     VecI isSerial, float *const *writeTo, const Coefficients &k,
                     StringSegment &segment, const WriteWrapped &writeWrapped)
{
  for (uint32_t t = 0; t < segment.frames; ++t) {
    const VecF x = segment.x[t];
    const VecF threshold = firstString ? gap : gap - segment.previous[t];
    const VecF collided = x - k.propagation(t) * positivePart(x - threshold);
    const VecF in = collided + r.lowpass;
    if (writes) {
      const VecF half = (in + r.lastInput) * 0.5f;
      const int32_t offset = 2 * int32_t(t);
      if (straight)
        ops.writePairs(writeTo, offset, half, in);
      else
        writeWrapped(offset, half, in);
    }
    r.lastInput = in;
    segment.previous[t] = VecF{};
    segment.sum[t] = segment.sum[t] + VecF{};
    segment.x[t] = select(isSerial, VecF{}, collided);
  }
}

// Whether the lanes that run hold positive zeros in both loop filters.
inline bool filtersAtRest(VecI running, VecF lowpass, VecF highpass)
{
  VecI a, b;
  memcpy(&a, &lowpass, sizeof a);
  memcpy(&b, &highpass, sizeof b);
  return allLanes(~running | ((a | b) == 0));
}

// Whether the per-frame lowpass coefficients of a segment are all finite.
inline bool finiteCoefficients(const StringSegment &segment)
{
  constexpr float largest = 3.40282347e38f;
  VecI finite = VecOps::splatInt(-1);
  for (uint32_t t = 0; t < segment.frames; ++t) {
    const VecF c = segment.lowpassCoefficient[t];
    finite &= (c <= largest) & (c >= -largest);
  }
  return allLanes(finite);
}

// Which reads a string's lanes make over a segment, from the lanes that run.
inline Reads readsOver(VecI running, VecI whole, const StringSegment &segment)
{
  // Once every lane has written as far back as the string reads since its
  // trigger, the reads need no check (written only grows). Until the lanes
  // have written that far at all, they read only zeros, and need not read.
  if (allLanes(~running | (whole + 1 < segment.filled[0]))) return Reads::written;
  if (allLanes(~running | (whole >= segment.filled[segment.frames - 1]))) return Reads::nothing;
  return Reads::checked;
}

} // namespace DSPCORE_NAMESPACE
