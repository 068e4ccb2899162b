// The bar graph's one-key operations, its undo ring and its random draws:
// plain functions over the bar values and locks, so that each works on any
// number of bars. Every operation leaves locked bars alone and clamps what it
// writes to [0, 1].
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace VSTGUI {

using BarValues = std::vector<double>;
using BarLocks = std::vector<uint8_t>;   // 1 = locked
using UndoRing = std::vector<BarValues>; // oldest first

// What the key operations work on. The two scratch vectors hold one entry
// per bar of capacity, so gathering does not allocate.
struct BarArrays {
  BarValues &value;
  const BarValues &defaultValue;
  BarLocks &barState;
  BarValues &activeValue;
  BarValues &lockedValue;
  UndoRing &undoValue;
  double zero; // the level bars grow from and several operations work around
};

enum class BarKeyResult {
  notHandled, // not a key of the bar graph; nothing changed
  edited,     // an operation ran: send every bar and record an undo state
  restored,   // undo or redo: send every bar, record nothing
};

// Runs the operation bound to `character` (lower case) and Shift, from bar
// `pos` onward (or over every bar where the operation says so). `pos` must be
// a valid bar.
BarKeyResult applyBarKey(BarArrays &bars, int32_t character, bool shift, size_t pos);

// Undo ring: pushUndo drops the oldest entry and stores `value` as the
// newest; undo rotates the newest to the front, redo the oldest to the back,
// and both copy the newest entry into `value`.
void pushUndo(UndoRing &ring, const BarValues &value);
void undo(UndoRing &ring, BarValues &value);
void redo(UndoRing &ring, BarValues &value);

// Random draws: a seed from the random device (a time seed where the device
// fails) and a uniform double in [0, 1) from the top 53 bits of one output.
uint32_t randomSeed();
double uniform01(std::mt19937_64 &rng);

// The distances from the zero level of the unlocked bars from `pos` on each
// side, smallest and largest (0 where a side has no bar).
struct SideStatistics {
  double minAbove = 0;
  double maxAbove = 0;
  double minBelow = 0;
  double maxBelow = 0;
};
SideStatistics sideStatistics(const BarValues &value, const BarLocks &locked, size_t pos,
                              double zero, bool zeroCountsAsNearest);

// The operations, each on the unlocked bars from `pos` unless said otherwise.
namespace BarOps {
void mirrorEverySecond(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void resetAll(BarValues &v, const BarValues &defaults, const BarLocks &locked); // every bar
void cycleMinMidMax(BarValues &v, const BarLocks &locked, size_t pos);
void emphasizeLow(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void emphasizeHigh(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void lowpass(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void highpass(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void invert(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void fullInvert(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void toggleLock(BarLocks &locked, size_t pos);
void setAllLocksOpposite(BarLocks &locked, size_t pos); // every bar
void normalizePreservingMin(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void normalize(BarValues &v, const BarLocks &locked, size_t pos, double zero);
void randomize(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng);
void sparseRandomize(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng);
void randomWalk(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng);
void randomWalkToZero(BarValues &v, const BarLocks &locked, size_t pos, double zero,
                      std::mt19937_64 &rng);
void decreaseEvery(BarValues &v, const BarLocks &locked, size_t pos, size_t step, double zero);

// Rearrangements of the unlocked values from `pos`, gathered into the
// scratch vectors and written back in order; locked bars keep their values
// and places.
void permute(BarArrays &bars, size_t pos, std::mt19937 &rng);
void sortDescending(BarArrays &bars, size_t pos);
void sortAscending(BarArrays &bars, size_t pos);
void rotateBack(BarArrays &bars, size_t pos);
void rotateForward(BarArrays &bars, size_t pos);
} // namespace BarOps

} // namespace VSTGUI
