// The tails of stolen voices on the vector path, a group of them side by
// side. A stolen voice's next 5 ms, faded out, play beside the new note. The
// steal runs the voice's front end over the whole tail at once (the new
// note's combs ring on from where the tail leaves them, and the tail's noise
// comes before the new note's); the strings and the output stages, most of
// the work, run segment by segment as the tail plays, on the loop state the
// voice had and on a copy of the entries its reads will reach.
#pragma once

#include "compressor.hpp"
#include "laneops.hpp"
#include "outputhighpass.hpp"
#include "stringnetwork.hpp"
#include "stringring.hpp"
#include "voice.hpp"

#include <string.h>

namespace DSPCORE_NAMESPACE {

// Crossfade tail of stolen voices, one (left, right) pair per frame. Both
// ways of rendering tails add into it alike: tail frame k, faded, at the
// slot it plays in.
struct TransitionBuffer {
  float *frames = nullptr;  // 2 * length floats
  float *fadeOut = nullptr; // a tail's gain in each of its frames: 1 - k / length
  uint32_t length = 0;
  uint32_t capacity = 0;
  bool active = false;
  uint32_t readIndex = 0;
  uint32_t endIndex = 0;

  uint32_t next(uint32_t slot) const { return slot + 1 == length ? 0 : slot + 1; }

  void addFaded(uint32_t slot, uint32_t k, float left, float right)
  {
    float *frame = frames + 2 * slot;
    frame[0] += fadeOut[k] * left;
    frame[1] += fadeOut[k] * right;
  }
};

// The strings of a group of tails. Each lane and string has a run of cells
// of its own: cell i holds entry (steal position + 1 - delay + i), so that
// tail frame k reads cells 2k and 2k + 1. A delay shorter than the tail reads
// back what the tail wrote, so it writes cells delay + 2k and delay + 2k + 1;
// a longer one never does, and writes a scratch row past its reads.
//
// What the stolen voice left in its ring is read there, in place, where it
// can be: whatever plays in that lane now writes the ring as the stolen
// voice would have (the same ring, the same position), so each entry is
// overwritten only after the tail has read it, the tails running before the
// voices in every segment. The longer delays read straight from the ring;
// the shorter ones copy the entries each segment reads into their runs just
// before. A tail whose lane no longer follows (its position moved at a
// trigger, or its writing stopped) first copies what it has left to read.
struct TailStrings {
  LaneInts filled; // entries written since the voice's trigger
  LaneInts frame;  // tail frames rendered
  LaneInts whole[nString];
  LaneFloats fraction[nString];
  LaneFloats lastInput[nString];
  LaneFloats lowpass[nString];
  LaneFloats highpass[nString];
  LaneFloats distance;
  LaneInts serial;
  // The engine's at the steal, for the whole tail.
  LaneFloats propagation;
  LaneFloats highpassCoefficient;
  // The ring the longer delays read in place: its owner, lane, mask and
  // write position at the steal; readsRing is -1 while they do.
  const StringNetwork *source[nLane];
  LaneInts sourceLane;
  LaneInts sourceMask;
  LaneInts sourcePosition;
  LaneInts readsRing;
  LaneInts filledAtSteal;

  float *memory = nullptr; // [string][lane] runs of runLength cells (not owned)
  int32_t window = 0;      // cells the reads of a whole tail reach: two a frame
  int32_t runLength = 0;
  alignas(64) float idle[2 * segmentCapacity + 8]; // for lanes without a tail

  // The reads of a segment that runs past a tail's end, and the writes of a
  // delay just shorter than the tail.
  static int32_t runLengthFor(uint32_t frames)
  {
    return 4 * int32_t(frames) + 2 * int32_t(segmentCapacity) + 8;
  }
  static size_t bytesFor(uint32_t frames)
  {
    return sizeof(float) * nString * nLane * size_t(runLengthFor(frames));
  }

  // Runs for tails of `frames` frames, at `at` (bytesFor(frames) bytes).
  void place(float *at, uint32_t frames)
  {
    memory = at;
    window = int32_t(2 * frames);
    runLength = runLengthFor(frames);
  }

  float *run(unsigned s, unsigned l)
  {
    return memory + (size_t(s) * nLane + l) * size_t(runLength);
  }

  // Cells [from, to) of string s's run in lane l, out of ring lane v of
  // `voices` as it was at the steal (write position and mask).
  void copyWindow(unsigned s, unsigned l, const StringNetwork &voices, unsigned v, int32_t position,
                  int32_t mask, int32_t from, int32_t to)
  {
    if (from >= to) return;
    // Ring cell e + 1 holds entry e; the copy wraps at most once.
    const float *ring = voices.buffer[s] + v * stringStride;
    const int32_t first = (position + 1 - whole[s][l] + from) & mask;
    const int32_t count = to - from;
    const int32_t beforeEnd = mask + 1 - first < count ? mask + 1 - first : count;
    float *cells = run(s, l) + from;
    memcpy(cells, ring + first + 1, sizeof(float) * size_t(beforeEnd));
    memcpy(cells + beforeEnd, ring + 1, sizeof(float) * size_t(count - beforeEnd));
  }

  // Lane v of the voices' strings as tail lane l takes it over at a steal:
  // the loop state, and where to read what the ring holds.
  void takeOver(unsigned l, const StringNetwork &voices, unsigned v, const SharedFrame &shared)
  {
    const int32_t position = voices.write[v];
    const int32_t mask = voices.ringMask[v];
    const int32_t written = voices.filled[v];
    for (unsigned s = 0; s < nString; ++s) {
      whole[s][l] = voices.whole[s][v];
      fraction[s][l] = voices.fraction[s][v];
      lastInput[s][l] = voices.lastInput[s][v];
      lowpass[s][l] = voices.lowpass[s][v];
      highpass[s][l] = voices.highpass[s][v];
    }
    filled[l] = written;
    filledAtSteal[l] = written;
    frame[l] = 0;
    distance[l] = voices.distance[v];
    serial[l] = voices.serial[v];
    propagation[l] = shared.propagation;
    highpassCoefficient[l] = shared.highpassCoefficient;
    source[l] = &voices;
    sourceLane[l] = int32_t(v);
    sourceMask[l] = mask;
    sourcePosition[l] = position;
    readsRing[l] = -1;
  }

  // Whether a lane reads in place in ring lane v of `voices`.
  bool readsRingOf(unsigned l, const StringNetwork &voices, unsigned v) const
  {
    return readsRing[l] && source[l] == &voices && sourceLane[l] == int32_t(v);
  }

  // Before each segment: lanes that read in place copy the ring's entries
  // the shorter delays read in it; a lane whose ring no longer follows the
  // stolen voice's copies everything it has left to read, and goes on from
  // its runs. A longer ring (a trigger that needs one) still follows: an
  // entry's cell, or its repeat, is then written no earlier than before,
  // and the other one later or never.
  void readRings(VecI running, uint32_t frames)
  {
    for (unsigned l = 0; l < nLane; ++l) {
      if (!running[l] || !readsRing[l]) continue;
      const StringNetwork &voices = *source[l];
      const unsigned v = unsigned(sourceLane[l]);
      const int32_t position = sourcePosition[l];
      const int32_t first = 2 * frame[l];
      const bool follows =
        voices.write[v] == ((position + first) & entryMask) && voices.ringMask[v] >= sourceMask[l];
      const int32_t last = follows ? first + 2 * int32_t(frames) : window;
      for (unsigned s = 0; s < nString; ++s) {
        const int32_t w = whole[s][l];
        if (follows && w >= window) continue;
        // Cells past the delay are the tail's own entries; cells before
        // the first written since the voice's trigger read as zeros.
        const int32_t end = last < w ? last : w;
        const int32_t unwritten = w - filledAtSteal[l];
        const int32_t from = first > unwritten ? first : unwritten;
        copyWindow(s, l, voices, v, position, sourceMask[l], from, end);
      }
      if (!follows) readsRing[l] = 0;
    }
  }

  // Where string s of each lane reads and writes in a segment: its run, or
  // in place in the stolen ring for a longer delay that still reads there;
  // the scratch row for lanes without a tail.
  [[gnu::always_inline]] void pointLanesAt(unsigned s, VecI whole, VecI firstRead, VecI running,
                                           const float **readFrom, float **writes)
  {
    for (unsigned l = 0; l < nLane; ++l) {
      float *cells = run(s, l);
      readFrom[l] = cells + firstRead[l];
      writes[l] = whole[l] < window ? cells + whole[l] + firstRead[l] : cells + window;
      if (readsRing[l] && whole[l] >= window) {
        // As the ring's own reads: the pair ending at the entry frame k
        // reads, from the ring cell before it, past the end into the
        // repeated entries if need be.
        const int32_t position = sourcePosition[l] + 2 + firstRead[l];
        readFrom[l] = source[l]->buffer[s] + sourceLane[l] * stringStride +
                      ((position - whole[l]) & sourceMask[l]);
      }
      if (!running[l]) readFrom[l] = writes[l] = idle;
    }
  }

  // All strings of the lanes in `ops` over the next frames of their tails;
  // leaves the averaged output in segment.sum.
  void runSegment(const VecOps ops, StringSegment &segment)
  {
    const uint32_t frames = segment.frames;
    VecI f = ops.load(filled);
    for (uint32_t t = 0; t < frames; ++t) segment.filled[t] = f = advanceFilled(f);
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = VecF{};
    const VecI running = ops.active();
    readRings(running, frames);
    const VecI firstRead = ops.load(frame) * 2;
    const LaneCoefficients k{ops.load(propagation), ops.load(highpassCoefficient)};
    const VecF gap = ops.load(distance);
    const VecI isSerial = ops.loadFlag(serial);
    constexpr float largest = 3.40282347e38f;
    int finite = -1; // not yet known
    for (unsigned s = 0; s < nString; ++s) {
      StringRegisters<VecF, VecI> r{ops.load(lastInput[s]), ops.load(lowpass[s]),
                                    ops.load(highpass[s]), ops.load(fraction[s]),
                                    ops.load(whole[s])};
      const float *readFrom[nLane];
      float *writes[nLane];
      pointLanesAt(s, r.whole, firstRead, running, readFrom, writes);
      const auto wrapped = [](int32_t, VecF, VecF) {}; // the runs never wrap
      const Reads reads = readsOver(running, r.whole, segment);
      const VecF highpassOfLanes = k.highpassOfLanes;
      if (reads == Reads::nothing && finite < 0)
        finite =
          finiteCoefficients(segment) &&
          allLanes(~running | ((highpassOfLanes <= largest) & (highpassOfLanes >= -largest)));
      const bool quiet =
        reads == Reads::nothing && finite && filtersAtRest(running, r.lowpass, r.highpass);
      if (quiet && allLanes(~running | (r.whole >= window)))
        runQuietStringFrames<true, false>(ops, r, s == 0, gap, isSerial, writes, k, segment,
                                          wrapped);
      else if (quiet)
        runQuietStringFrames<true, true>(ops, r, s == 0, gap, isSerial, writes, k, segment,
                                         wrapped);
      else if (reads == Reads::written)
        runStringFrames<Reads::written, true>(ops, r, s == 0, gap, isSerial, readFrom, writes, k,
                                              segment, wrapped);
      else if (reads == Reads::checked)
        runStringFrames<Reads::checked, true>(ops, r, s == 0, gap, isSerial, readFrom, writes, k,
                                              segment, wrapped);
      else
        runStringFrames<Reads::nothing, true>(ops, r, s == 0, gap, isSerial, readFrom, writes, k,
                                              segment, wrapped);
      ops.store(lastInput[s], r.lastInput);
      ops.store(lowpass[s], r.lowpass);
      ops.store(highpass[s], r.highpass);
    }
    ops.store(filled, segment.filled[frames - 1]);
    ops.store(frame, ops.load(frame) + int32_t(frames));
    for (uint32_t t = 0; t < frames; ++t) segment.sum[t] = segment.sum[t] * averageOfStrings;
  }
};

// A group of tails: nLane lanes, each playing one tail at a time. A tail
// keeps its voice's lane where it can, so that a steal moves whole vectors.
struct TailGroup {
  LaneInts live; // -1 while the lane's tail is still to be rendered
  // -1 from the steal until the end of the block the lane's tail ends in:
  // its lane is not taken again before the tail has sounded.
  LaneInts busy;
  LaneInts length; // frames its tail sounds: until its voice would be free, or all
  LaneFloats velocityGain;
  LaneFloats pan;
  OutputHighpass highpass;
  Compressor compressor;
  TailStrings strings;
  // What the steal's front end gave each lane, for each frame of the
  // transition buffer (indexed alike); not owned.
  FrontResult<VecF, VecI> *front = nullptr;

  // The output stages of voice lane v, as tail lane l takes them over at
  // the steal.
  void takeOutputOver(unsigned l, const VoiceGroup &voices, unsigned v)
  {
    velocityGain[l] = voices.velocityGain[v];
    pan[l] = voices.output.pan[v];
    highpass.takeLane(l, voices.highpass, v);
    compressor.takeLane(l, voices.compressor, v);
  }

  // No lane playing a tail or taken, as in a new engine.
  void reset()
  {
    for (unsigned l = 0; l < nLane; ++l) live[l] = busy[l] = length[l] = 0;
  }
};

} // namespace DSPCORE_NAMESPACE
