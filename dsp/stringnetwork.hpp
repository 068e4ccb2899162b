// The 24 strings of a group of voices: feedback delay lines at twice the sample
// rate with a lowpass in the loop and a highpass at the output, excited one
// after another and colliding with the previous string's output. Each string
// keeps one run of memory per lane, of which a voice uses a ring just longer
// than its longest delay.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"
#include "laneops.hpp"
#include "lanes.hpp"
#include "ringposition.hpp"
#include "statebound.hpp"
#include "stringloop.hpp"
#include "stringring.hpp"

namespace DSPCORE_NAMESPACE {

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

  // One run per lane and string: for a ring of length L, run[0] mirrors
  // entry L - 1 and run[e + 1] holds entry e, so that entries e - 1 and e are
  // always adjacent; entries 0..127 are repeated at run[L + 1 ..], so that a
  // run of reads can go on past the end without wrapping.
  alignas(64) float buffer[nString][nLane * stringStride];
  // Where lanes that do not run read and write over a segment: their results
  // are thrown away, so they need not touch their own memory.
  alignas(64) float idle[2 * segmentCapacity + 8];

  // A lane as a new engine holds it, its memory not touched: marked as
  // unwritten it reads as zeros, as after a trigger. The ring stays, as a
  // tail may still read it.
  void reset(unsigned l)
  {
    filled[l] = 0;
    for (unsigned s = 0; s < nString; ++s) {
      whole[s][l] = 0;
      fraction[s][l] = 0.0f;
      lastInput[s][l] = 0.0f;
      lowpass[s][l] = 0.0f;
      highpass[s][l] = 0.0f;
    }
    distance[l] = 1.0f;
    serial[l] = 0;
  }

  // A lane whose memory is all zeros (a new engine's): every entry counts as
  // written, and its ring is the shortest.
  void markCleared(unsigned l)
  {
    filled[l] = stringFilledCap;
    ringMask[l] = ringMaskFor(0);
  }

  // Lanes whose loops have run away (the lowpass is also the value fed
  // back). The memory only ever holds values that passed through these.
  VecI runaway() const
  {
    VecI out{};
    for (unsigned s = 0; s < nString; ++s)
      out |= runawayLanes(lowpass[s]) | runawayLanes(highpass[s]) | runawayLanes(lastInput[s]);
    return out;
  }

  // clearMemory: zero the lane's runs. Otherwise entries not written since
  // this trigger read as zero through the fill mark, at no cost here. The
  // ring is at least `leastMask` + 1 long (the one a tail still reads).
  void trigger(unsigned l, const EngineParameters &p, float ratio, MinstdRandom &random, float fs,
               bool clearMemory, int32_t leastMask = 0)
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
    ringMask[l] = ringMaskFor(longest) > leastMask ? ringMaskFor(longest) : leastMask;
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
  // runs over every frame before the next, so its memory stays in cache.
  // Leaves the averaged output in segment.sum.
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
    int finite = -1; // not yet known
    for (unsigned s = 0; s < nString; ++s) {
      const VecI w = ops.load(whole[s]);
      const bool straight = allLanes(~nearEnd | (w >= segmentEntries));
      const Reads reads = readsOver(running, w, segment);
      if (reads == Reads::nothing && finite < 0)
        finite = finiteCoefficients(segment) && finiteShared(segment);
      const bool quiet = reads == Reads::nothing && finite &&
                         filtersAtRest(running, ops.load(lowpass[s]), ops.load(highpass[s]));
      if (straight)
        runString<true>(ops, s, reads, quiet, segment);
      else
        runString<false>(ops, s, reads, quiet, segment);
      if (straight && anyNearEnd) repeatStraightWrites(s, start, frames);
    }
    ops.store(filled, segment.filled[frames - 1]);
    setWritePosition(ops, (start + 2 * int32_t(frames)) & entryMask);
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = segment.sum[t] * averageOfStrings;
  }

private:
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
        writeRingEntries<awayFromEnds>(run + a.lane * stringStride, w1, mask, half, t);
      };
      const float out =
        stringSample<allWritten>(a, r, x, threshold, shared.propagation, shared.highpassCoefficient,
                                 lowpassCoefficient, fill, read, write);
      store(a, s, r);
      previous = out;
      sum = sum + out;
      x = select(isSerial, out, x);
    }
    return sum * averageOfStrings;
  }

  // After a segment written straight on from its first entry: entries past
  // the ring's last went to the repeats, and entries at its start not to the
  // repeats; each is copied to where its other copy belongs, as the
  // wrapping writes would have left them.
  void repeatStraightWrites(unsigned s, int32_t start, uint32_t frames)
  {
    for (unsigned l = 0; l < nLane; ++l) {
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

  // Entries `position` and the next of every lane, lane by lane, each in its
  // own ring.
  void writeLanes(float *run, int32_t position, VecF half, VecF t) const
  {
    for (unsigned l = 0; l < nLane; ++l)
      writeRingEntries(run + l * stringStride, position & ringMask[l], ringMask[l], half[l], t[l]);
  }

  // One string over the frames of a segment. It takes the previous
  // string's output and the (serial) input from the segment, and leaves its
  // own there for the next.
  // straight: every lane writes on from its first entry without wrapping
  // (see repeatStraightWrites); otherwise lane by lane, wrapping.
  template<bool straight, typename Ops>
  void runString(const Ops ops, unsigned s, Reads reads, bool quiet, StringSegment &segment)
  {
    if (quiet)
      runStringPath<Reads::nothing, straight, true>(ops, s, segment);
    else if (reads == Reads::written)
      runStringPath<Reads::written, straight>(ops, s, segment);
    else if (reads == Reads::checked)
      runStringPath<Reads::checked, straight>(ops, s, segment);
    else
      runStringPath<Reads::nothing, straight>(ops, s, segment);
  }

  // The engine's string highpass coefficients of a segment all finite.
  static bool finiteShared(const StringSegment &segment)
  {
    bool finite = true;
    for (uint32_t t = 0; t < segment.frames; ++t)
      finite &= fabsf(segment.shared[t].highpassCoefficient) <= 3.40282347e38f;
    return finite;
  }

  // Read and write positions of the first frame of a segment from `start`,
  // in string s's run of each lane; later frames follow two entries apart,
  // the reads into the repeated entries past the end if need be. Always
  // inlined, so that the compiler weighs each path as the one piece it is
  // (left to itself, it inlines some paths into runSegment).
  template<typename Ops>
  [[gnu::always_inline]] void pointLanesAt(const Ops ops, unsigned s, VecI whole, int32_t start,
                                           const float **readFrom, float **writes)
  {
    const VecI mask = ops.load(ringMask);
    float *run = buffer[s];
    const VecI firstRead = ((start + 2) - whole) & mask;
    const VecI firstWrite = (start + 1) & mask;
    for (unsigned l = 0; l < nLane; ++l) {
      readFrom[l] = run + l * stringStride + firstRead[l];
      writes[l] = run + l * stringStride + firstWrite[l] + 1;
    }
    pointIdleLanesAway(ops.active(), readFrom, writes);
  }

  // Lanes that do not run read and write the idle row instead of their own
  // memory.
  void pointIdleLanesAway(VecI running, const float **readFrom, float **writes)
  {
    if (allLanes(running)) return;
    for (unsigned l = 0; l < nLane; ++l)
      if (!running[l]) readFrom[l] = writes[l] = idle;
  }

  // One of runString's paths, chosen when compiled: the string's state
  // loaded, its lanes pointed at their runs, its frames run, its state
  // stored.
  template<Reads reads, bool straight, bool quiet = false, typename Ops>
  void runStringPath(const Ops ops, unsigned s, StringSegment &segment)
  {
    const int32_t start = segment.start;
    auto r = load(ops, s);
    float *run = buffer[s];
    const float *readFrom[nLane];
    float *writes[nLane];
    pointLanesAt(ops, s, r.whole, start, readFrom, writes);
    const auto wrapped = [&](int32_t offset, VecF half, VecF v) {
      writeLanes(run, start + 1 + offset, half, v);
    };
    if (quiet)
      runQuietStringFrames<straight, true>(ops, r, s == 0, ops.load(distance), ops.loadFlag(serial),
                                           writes, FrameCoefficients{segment.shared}, segment,
                                           wrapped);
    else
      runStringFrames<reads, straight>(ops, r, s == 0, ops.load(distance), ops.loadFlag(serial),
                                       readFrom, writes, FrameCoefficients{segment.shared}, segment,
                                       wrapped);
    store(ops, s, r);
  }
};

} // namespace DSPCORE_NAMESPACE
