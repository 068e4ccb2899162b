// The 24 strings of a group of voices: feedback delay lines at twice the sample
// rate with a lowpass in the loop and a highpass at the output, excited one
// after another and colliding with the previous string's output. Each string
// keeps one run of memory per lane, of which a voice uses a ring just longer
// than its longest delay.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"
#include "lanes.hpp"

namespace DSPCORE_NAMESPACE {

constexpr unsigned nString = engineStringCount;
constexpr uint32_t stringLength = 32768; // entries, two per sample: the longest ring
constexpr int32_t entryMask = int32_t(stringLength - 1); // the write position's range
// The shortest ring a voice uses. Any ring holds the longest delay of the
// voice, so the memory the strings cycle through stays small enough for the
// cache; at this length few segments come near a ring's end.
constexpr uint32_t shortestRing = 2048;
// Floats per lane run: the two extra entries, plus padding so that the same
// position in different lanes and strings falls in different cache sets.
constexpr int32_t stringMirror = 128; // entries 0..127 repeated after the ring's last
constexpr int32_t stringStride = int32_t(stringLength) + 2 + stringMirror + 80;
// Entries written since a trigger, counted up to this; anything past the
// longest delay means "all written".
constexpr int32_t stringFilledCap = int32_t(stringLength) + 2;
// Frames the vector path renders stage by stage between two note events.
constexpr unsigned segmentCapacity = 64;
static_assert(2 * segmentCapacity <= unsigned(stringMirror), "a segment reads past the end only into the repeated entries");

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

// All 24 strings of a voice advance together, so one write position. It
// counts over the longest ring; a lane's ring takes it modulo its own length
// (position & ringMask[lane]), a power of two that divides the longest.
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
  LaneInts ringMask; // ring length - 1, a power of two - 1

  // The ring for whole delays up to `longest` entries: a read reaches back
  // longest + 1 entries from the one just written. The longest ring is used
  // as it is for the longest delays.
  static int32_t ringMaskFor(int32_t longest)
  {
    uint32_t length = shortestRing;
    while (length < stringLength && length < uint32_t(longest) + 2) length *= 2;
    return int32_t(length - 1);
  }

  // One run per lane and string: for a ring of length L, run[0] mirrors
  // entry L - 1 and run[e + 1] holds entry e, so that entries e - 1 and e are
  // always adjacent; entries 0..127 are repeated at run[L + 1 ..], so that a
  // run of reads can go on past the end without wrapping.
  alignas(64) float buffer[nString][nLane * stringStride];
  // Where lanes that do not run read and write over a segment: their results
  // are thrown away, so they need not touch their own memory.
  alignas(64) float idle[2 * segmentCapacity + 8];

  // clearMemory: zero the lane's runs. Otherwise entries not written since
  // this trigger read as zero through the fill mark, at no cost here.
  void trigger(unsigned l, const EngineParameters &p, float ratio, MinstdRandom &random,
    float fs, bool clearMemory)
  {
    // The random spread is measured from 12 Hz.
    constexpr double spreadOrigin = 12.0;
    int32_t longest = 0;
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
      if (w > longest) longest = w;
    }
    ringMask[l] = ringMaskFor(longest);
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

  // One frame of all strings of one lane: returns the average of their
  // outputs.
  float step(const LaneOps a, float x, float lowpassCoefficient, const SharedFrame &shared)
  {
    const int32_t position = (writePosition(a) + 2) & entryMask;
    const int32_t mask = ringMask[a.lane];
    const int32_t fill = advanceFilled(a.load(filled));
    a.store(filled, fill);
    // Whether this frame writes near an end of the ring, and whether the
    // whole ring has been written since the trigger (then so has every
    // delay), once for all strings.
    const int32_t w1 = (position - 1) & mask;
    const bool awayFromEnds = w1 >= stringMirror && w1 + 1 < mask;
    const bool allWritten = fill > mask + 1;
    float out;
    if (allWritten && awayFromEnds)
      out = stepStrings<true, true>(a, x, lowpassCoefficient, shared, position, fill);
    else if (allWritten)
      out = stepStrings<true, false>(a, x, lowpassCoefficient, shared, position, fill);
    else if (awayFromEnds)
      out = stepStrings<false, true>(a, x, lowpassCoefficient, shared, position, fill);
    else
      out = stepStrings<false, false>(a, x, lowpassCoefficient, shared, position, fill);
    setWritePosition(a, position);
    return out;
  }

  // All strings over a segment of frames (the vector path): each string
  // runs over every frame before the next, so its memory stays in cache. Leaves the averaged output in segment.sum. With MaskedVecOps
  // the other lanes, and the shared write position, stay untouched.
  template<typename Ops> void runSegment(const Ops ops, StringSegment &segment)
  {
    const uint32_t frames = segment.frames;
    const int32_t start = segment.start;
    VecI f = ops.load(filled);
    for (uint32_t t = 0; t < frames; ++t) segment.filled[t] = f = advanceFilled(f);
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = VecF{};
    // Only the lanes that run decide the paths: the others' results are
    // thrown away and their memory is unused until their next trigger (a lane
    // that has never played holds delays of 0).
    const VecI running = ops.active();
    // Lanes away from both ends of their rings (the usual case) write
    // where each entry belongs.
    VecI nearEnd;
    for (unsigned l = 0; l < nLane; ++l) {
      const int32_t firstWrite = (start + 1) & ringMask[l];
      const int32_t lastWrite = firstWrite + 2 * int32_t(frames - 1);
      const bool near = firstWrite < stringMirror || lastWrite >= ringMask[l] - 1;
      nearEnd[l] = running[l] && near ? -1 : 0;
    }
    const bool anyNearEnd = anyLane(nearEnd);
    // A string whose delay is longer than the segment reads nothing written
    // in it.
    const int32_t segmentEntries = 2 * int32_t(frames) + 2;
    for (unsigned s = 0; s < nString; ++s) {
      // Once every lane has written as far back as the string reads since
      // its trigger, the reads need no check (written only grows). Until
      // the sounding lanes have written that far at all, they read only
      // zeros, and need not read.
      const VecI w = ops.load(whole[s]);
      const bool allWritten = allLanes(~running | (w + 1 < segment.filled[0]));
      const bool noneWritten = allLanes(~running | (w >= segment.filled[frames - 1]));
      const bool straight = allLanes(~nearEnd | (w >= segmentEntries));
      const Reads reads = allWritten ? Reads::written : noneWritten ? Reads::nothing : Reads::checked;
      if (straight)
        runString<true>(ops, s, reads, segment);
      else
        runString<false>(ops, s, reads, segment);
      if (straight && anyNearEnd) repeatStraightWrites(ops, s, start, frames);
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

  // The strings of one lane for the frame that writes up to `position`.
  template<bool allWritten, bool awayFromEnds>
  float stepStrings(const LaneOps a, float x, float lowpassCoefficient, const SharedFrame &shared,
    int32_t position, int32_t fill)
  {
    const int32_t mask = ringMask[a.lane];
    const int32_t w1 = (position - 1) & mask;
    const int32_t w2 = position & mask;
    const float gap = a.load(distance);
    const bool isSerial = a.loadFlag(serial);
    float sum = 0.0f;
    float previous = 0.0f;
    for (unsigned s = 0; s < nString; ++s) {
      auto r = load(a, s);
      const float threshold = s == 0 ? gap : gap - previous;
      float *run = buffer[s];
      const auto read = [&](float &first, float &second) {
        a.readPair(run, stringStride, (w2 - r.whole) & mask, first, second);
      };
      const auto write = [&](float half, float t) {
        writeEntries<awayFromEnds>(run + a.lane * stringStride, w1, mask, half, t);
      };
      const float out = sample<allWritten>(a, r, x, threshold, shared.propagation,
        shared.highpassCoefficient, lowpassCoefficient, fill, read, write);
      store(a, s, r);
      previous = out;
      sum = sum + out;
      x = select(isSerial, out, x);
    }
    return sum * averageOfStrings;
  }

  // Entries w1 and w1 + 1 of a lane's ring, with their repeats at either end
  // (none when the caller knows it is away from both).
  template<bool awayFromEnds = false>
  static void writeEntries(float *lane, int32_t w1, int32_t mask, float half, float t)
  {
    lane[w1 + 1] = half;
    lane[w1 + 2] = t;
    if (awayFromEnds) return;
    if (w1 == mask) {
      lane[0] = half;
      lane[1] = t;
    } else if (w1 + 1 == mask) {
      lane[0] = t;
    } else if (w1 < stringMirror) {
      lane[w1 + 2 + mask] = half;
      lane[w1 + 3 + mask] = t;
    }
  }

  // One sample of one string: collision with the gap left by the previous
  // string, the loop written at twice the rate, the fractional read, the loop
  // lowpass (also the feedback) and the output highpass. Returns the output;
  // `x` becomes the collided input.
  // allWritten: the reads need no check (every lane has written as far back
  // as the string reads since its trigger, or the reader gives zeros).
  template<bool allWritten = false, typename Ops, typename Reader, typename Writer>
  static typename Ops::F sample(const Ops &, StringRegisters<typename Ops::F, typename Ops::I> &r,
    typename Ops::F &x, typename Ops::F threshold, float propagation, float highpassCoefficient,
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

  // After a segment written straight on from its first entry: entries past
  // the ring's last went to the repeats, and entries at its start not to the
  // repeats; each is copied to where its other copy belongs, as the
  // wrapping writes would have left them.
  template<typename Ops>
  void repeatStraightWrites(const Ops &ops, unsigned s, int32_t start, uint32_t frames)
  {
    for (unsigned l = 0; l < nLane; ++l) {
      if (!ops.writesLane(l)) continue;
      const int32_t mask = ringMask[l];
      const int32_t first = (start + 1) & mask;
      const int32_t last = first + 2 * int32_t(frames) - 1; // not wrapped
      float *lane = buffer[s] + l * stringStride;
      for (int32_t e = first; e <= last && e < stringMirror; ++e) lane[e + 2 + mask] = lane[e + 1];
      if (last >= mask) {
        lane[0] = lane[mask + 1];
        for (int32_t e = mask + 1; e <= last; ++e) lane[e - mask] = lane[e + 1];
      }
    }
  }

  // Entries `position` and the next of every lane the vector writes, lane by
  // lane, each in its own ring.
  template<typename Ops>
  void writeLanes(const Ops &ops, float *run, int32_t position, VecF half, VecF t) const
  {
    for (unsigned l = 0; l < nLane; ++l)
      if (ops.writesLane(l))
        writeEntries(run + l * stringStride, position & ringMask[l], ringMask[l], half[l], t[l]);
  }

  // One string over frames t and t + 1: both frames' pairs read at once, and
  // both frames' entries written at once. `x0`, `x1` become the collided
  // inputs.
  template<bool allWritten, bool readsZeros, typename Ops>
  static void twoFrames(const Ops &ops, StringRegisters<VecF, VecI> &r, const float *const *reads,
    float *const *writes, int32_t offset, const StringSegment &segment, uint32_t t, VecF &x0,
    VecF &x1, VecF threshold0, VecF threshold1, VecF &out0, VecF &out1)
  {
    VecF older0{}, newer0{}, older1{}, newer1{};
    if (!readsZeros) ops.readPairsTwice(reads, offset, older0, newer0, older1, newer1);
    VecF half0, in0, half1, in1;
    out0 = sample<allWritten>(ops, r, x0, threshold0, segment.shared[t].propagation,
      segment.shared[t].highpassCoefficient, segment.lowpassCoefficient[t], segment.filled[t],
      [&](VecF &first, VecF &second) {
        first = older0;
        second = newer0;
      },
      [&](VecF half, VecF v) {
        half0 = half;
        in0 = v;
      });
    out1 = sample<allWritten>(ops, r, x1, threshold1, segment.shared[t + 1].propagation,
      segment.shared[t + 1].highpassCoefficient, segment.lowpassCoefficient[t + 1],
      segment.filled[t + 1],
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

  // One string over the frames of a segment. It takes the previous
  // string's output and the (serial) input from the segment, and leaves its
  // own there for the next.
  // straight: every lane writes on from its first entry without wrapping
  // (see repeatStraightWrites); otherwise lane by lane, wrapping.
  template<bool straight, typename Ops>
  void runString(const Ops ops, unsigned s, Reads reads, StringSegment &segment)
  {
    if (reads == Reads::written)
      runString<Reads::written, straight>(ops, s, segment);
    else if (reads == Reads::checked)
      runString<Reads::checked, straight>(ops, s, segment);
    else
      runString<Reads::nothing, straight>(ops, s, segment);
  }

  template<Reads reads, bool straight, typename Ops>
  void runString(const Ops ops, unsigned s, StringSegment &segment)
  {
    // Zeros read need no check.
    constexpr bool allWritten = reads != Reads::checked;
    const int32_t start = segment.start;
    const VecF gap = ops.load(distance);
    const VecI isSerial = ops.loadFlag(serial);
    const VecI mask = ops.load(ringMask);
    auto r = load(ops, s);
    float *run = buffer[s];
    // Read and write positions of the first frame; later frames follow two
    // entries apart, the reads into the repeated entries past the end if
    // need be.
    const VecI running = ops.active();
    const float *readFrom[nLane];
    float *writes[nLane];
    const VecI firstRead = ((start + 2) - r.whole) & mask;
    const VecI firstWrite = (start + 1) & mask;
    for (unsigned l = 0; l < nLane; ++l) {
      readFrom[l] = running[l] ? run + l * stringStride + firstRead[l] : idle;
      writes[l] = running[l] ? run + l * stringStride + firstWrite[l] + 1 : idle;
    }
    const auto passOn = [&](uint32_t t, VecF out, VecF collided) {
      segment.previous[t] = out;
      segment.sum[t] = segment.sum[t] + out;
      segment.x[t] = select(isSerial, out, collided);
    };
    uint32_t t = 0;
    // Two frames at a time where no read of the second frame is an entry
    // the first writes: four adjacent floats per lane read and written at
    // once instead of two pairs.
    bool pairFrames = straight;
    for (unsigned l = 0; l < nLane; ++l) pairFrames &= !running[l] || r.whole[l] >= 4;
    if (pairFrames) {
      for (; t + 1 < segment.frames; t += 2) {
        const int32_t offset = 2 * int32_t(t);
        VecF x0 = segment.x[t], x1 = segment.x[t + 1];
        const VecF threshold0 = s == 0 ? gap : gap - segment.previous[t];
        const VecF threshold1 = s == 0 ? gap : gap - segment.previous[t + 1];
        VecF out0, out1;
        twoFrames<allWritten, reads == Reads::nothing>(ops, r, readFrom, writes, offset, segment, t,
          x0, x1, threshold0, threshold1, out0, out1);
        passOn(t, out0, x0);
        passOn(t + 1, out1, x1);
      }
    }
    for (; t < segment.frames; ++t) {
      const int32_t offset = 2 * int32_t(t);
      VecF x = segment.x[t];
      const VecF threshold = s == 0 ? gap : gap - segment.previous[t];
      const VecF out = sample<allWritten>(ops, r, x, threshold, segment.shared[t].propagation,
        segment.shared[t].highpassCoefficient, segment.lowpassCoefficient[t], segment.filled[t],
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
            writeLanes(ops, run, start + 1 + offset, half, v);
        });
      passOn(t, out, x);
    }
    store(ops, s, r);
  }
};

} // namespace DSPCORE_NAMESPACE
