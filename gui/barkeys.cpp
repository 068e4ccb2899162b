// The bar graph's key operations, undo ring and random draws.
#include "barkeys.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace VSTGUI {

namespace {

// Takes values just outside the range after arithmetic and brings them back to the nearest end.
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

bool isUnlocked(const BarLocks &locked, size_t i) { return locked[i] == 0; }

// Calls f(i) for every unlocked bar pos, pos + step, pos + 2 step, ...
template<typename F> void forUnlocked(const BarLocks &locked, size_t pos, size_t step, F f)
{
  // A step of 0 would never end. The bound is the lock count, so the vector that f indexes must be
  // at least as long.
  for (size_t i = pos; i < locked.size(); i += step)
    if (isUnlocked(locked, i)) f(i);
}

template<typename F> void forUnlocked(const BarLocks &locked, size_t pos, F f)
{
  forUnlocked(locked, pos, 1, f);
}

// Gathers the unlocked values from pos into activeValue (the locked ones into
// lockedValue); scatter writes activeValue back into the same bars.
void gather(BarArrays &bars, size_t pos)
{
  bars.activeValue.clear();
  bars.lockedValue.clear();
  for (size_t i = pos; i < bars.value.size(); ++i)
    (isUnlocked(bars.barState, i) ? bars.activeValue : bars.lockedValue).push_back(bars.value[i]);
}

// Needs the pos and locks that gather saw: next has no end check, so an extra unlocked bar would
// read past activeValue.
void scatter(BarArrays &bars, size_t pos)
{
  auto next = bars.activeValue.begin();
  forUnlocked(bars.barState, pos, [&](size_t i) { bars.value[i] = clamp01(*next++); });
}

} // namespace

uint32_t randomSeed()
{
  try {
    std::random_device device;
    return device();
  } catch (...) {
    // No entropy source; the clock still gives a different seed each press.
    return uint32_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  }
}

double uniform01(std::mt19937_64 &rng)
{
  constexpr double twoToMinus53 = 1.0 / 9007199254740992.0;
  // The shift leaves a 53-bit integer, which a double holds exactly, so the largest result is 1 -
  // 2^-53 and rounding cannot reach 1.
  return double(rng() >> 11) * twoToMinus53;
}

void pushUndo(UndoRing &ring, const BarValues &value)
{
  // The ring must not be empty. The oldest entry comes to the back and is overwritten there: [A,
  // B, C] with D pushed becomes [B, C, D].
  std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  ring.back() = value;
}

// Expects the newest entry to equal the current bars, so the state wanted is the one before it:
// [A, B, C] turns into [C, A, B] and value becomes B. Nothing marks the ends, so repeated calls
// wrap round the ring.
void undo(UndoRing &ring, BarValues &value)
{
  std::rotate(ring.rbegin(), ring.rbegin() + 1, ring.rend());
  value = ring.back();
}

// Reverses undo's rotation: [C, A, B] returns to [A, B, C] and value becomes C.
void redo(UndoRing &ring, BarValues &value)
{
  std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  value = ring.back();
}

// Bars exactly at zero belong to neither side; the flag decides whether they pull both minima to
// 0. With zero 0.5 and bars 0.5, 0.7, 0.9, 0.2, the distances run from 0.2 to 0.4 above and are
// 0.3 below; with the flag set, both minima are 0.
SideStatistics sideStatistics(const BarValues &value, const BarLocks &locked, size_t pos,
                              double zero, bool zeroCountsAsNearest)
{
  // The scan's start values, out of reach of any distance in [0, 1].
  constexpr double noSmallest = 2;
  constexpr double noLargest = -1;

  double minAbove = noSmallest, maxAbove = noLargest;
  double minBelow = noSmallest, maxBelow = noLargest;
  forUnlocked(locked, pos, [&](size_t i) {
    const double v = value[i];
    if (v == zero) {
      if (zeroCountsAsNearest) minAbove = minBelow = 0;
      return;
    }
    const double d = std::abs(v - zero);
    double &smallest = v >= zero ? minAbove : minBelow;
    double &largest = v >= zero ? maxAbove : maxBelow;
    if (d > largest) largest = d;
    if (d < smallest) smallest = d;
  });

  SideStatistics s;
  // A start value still in place means that no bar set it. It becomes 0, so normalize can tell an
  // empty side by a maximum of 0.
  s.minAbove = minAbove > 1 ? 0 : minAbove;
  s.maxAbove = maxAbove < 0 ? 0 : maxAbove;
  s.minBelow = minBelow > 1 ? 0 : minBelow;
  s.maxBelow = maxBelow < 0 ? 0 : maxBelow;
  return s;
}

namespace BarOps {

void mirrorEverySecond(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  forUnlocked(locked, pos, 2, [&](size_t i) { v[i] = clamp01(2 * zero - v[i]); });
}

void resetAll(BarValues &v, const BarValues &defaults, const BarLocks &locked)
{
  forUnlocked(locked, 0, [&](size_t i) { v[i] = clamp01(defaults[i]); });
}

void cycleMinMidMax(BarValues &v, const BarLocks &locked, size_t pos)
{
  size_t first = pos;
  while (first < v.size() && !isUnlocked(locked, first)) ++first;
  if (first >= v.size()) return;

  // Goes 0, 0.5, 1 and back to 0, and other values go to 0 first. The exact comparisons work
  // because doubles hold these three levels exactly.
  const double target = v[first] == 0 ? 0.5 : v[first] == 0.5 ? 1.0 : 0.0;
  forUnlocked(locked, first, [&](size_t i) { v[i] = target; });
}

void emphasizeLow(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  constexpr double exponent = -1.0 / 16.0;
  forUnlocked(locked, pos, [&](size_t i) {
    // The factor is (i + 1)^(-1/16), counted from the first bar and not from pos: 1 for bar 0,
    // about 0.84 for bar 15.
    v[i] = clamp01(zero + std::pow(double(i + 1), exponent) * (v[i] - zero));
  });
}

void emphasizeHigh(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  const double n = double(v.size());
  forUnlocked(locked, pos, [&](size_t i) {
    v[i] = clamp01(zero + (double(i + 1) * 0.1 / n + 0.9) * (v[i] - zero));
  });
}

// Works in place from left to right, so v[i - 1] is already filtered when bar i reads it, and
// locked neighbours are read too. With zero 0, the bars 0.9, 0, 0 become 0.3, 0.1, 0.033.
void lowpass(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  const size_t last = v.size() - 1;
  forUnlocked(locked, pos, [&](size_t i) {
    double sum = v[i] - zero;
    if (i > 0) sum += v[i - 1] - zero;
    if (i < last) sum += v[i + 1] - zero;
    v[i] = clamp01(sum / 3 + zero);
  });
}

void highpass(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  const size_t last = v.size() - 1;
  forUnlocked(locked, pos, [&](size_t i) {
    const double c = v[i] - zero;
    // At an end the bar stands in for its missing neighbour. The left one is already filtered:
    // with zero 0.5, three bars at 0.8 become 0.5, 0.65 and 0.575.
    const double l = i > 0 ? v[i - 1] - zero : c;
    const double r = i < last ? v[i + 1] - zero : c;
    v[i] = clamp01(zero + c - (l + r) / 2);
  });
}

// Reflects each side within the span its bars cover, so nearest and farthest trade places: with
// zero 0.5, bars at 0.6 and 0.9 swap.
void invert(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  // Bars at zero must count here, since the mapping moves them too: with bars 0.5 and 0.9 the
  // minimum is 0 and the two swap.
  const SideStatistics s = sideStatistics(v, locked, pos, zero, true);
  forUnlocked(locked, pos, [&](size_t i) {
    const double mirrored =
      v[i] >= zero ? std::clamp(2 * zero + s.maxAbove + s.minAbove - v[i], zero, zero + s.maxAbove)
                   : std::clamp(2 * zero - s.maxBelow - s.minBelow - v[i], zero - s.maxBelow, zero);
    v[i] = clamp01(mirrored);
  });
}

void fullInvert(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  // Reflects within the side's whole range, whatever the other bars hold: with zero 0.5, 0.9
  // becomes 0.6 and 0.2 becomes 0.3. A bar exactly at zero takes the upper branch and jumps to 1.
  forUnlocked(locked, pos,
              [&](size_t i) { v[i] = clamp01(v[i] >= zero ? 1 - v[i] + zero : zero - v[i]); });
}

void toggleLock(BarLocks &locked, size_t pos) { locked[pos] = locked[pos] == 0 ? 1 : 0; }

void setAllLocksOpposite(BarLocks &locked, size_t pos)
{
  const uint8_t state = locked[pos] == 0 ? 1 : 0;
  std::fill(locked.begin(), locked.end(), state);
}

void normalizePreservingMin(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  SideStatistics s = sideStatistics(v, locked, pos, zero, false);
  const double rangeAbove = s.maxAbove - s.minAbove;
  const double rangeBelow = s.maxBelow - s.minBelow;

  double scaleAbove = 0;
  // A single distance would divide by 0. The scale stays 0 instead, and a minimum of 1 makes the
  // result zero + 1, which the clamp cuts to 1; below zero the same step ends at 0.
  if (rangeAbove == 0)
    s.minAbove = s.maxAbove != 0 ? 1 : 0;
  else
    scaleAbove = (1 - zero - s.minAbove) / rangeAbove;
  double scaleBelow = 0;
  if (rangeBelow == 0)
    s.minBelow = s.maxBelow != 0 ? 1 : 0;
  else
    scaleBelow = (zero - s.minBelow) / rangeBelow;

  forUnlocked(locked, pos, [&](size_t i) {
    if (v[i] == zero) return;
    v[i] = clamp01(v[i] > zero ? (v[i] - zero - s.minAbove) * scaleAbove + zero + s.minAbove
                               : (v[i] - zero + s.minBelow) * scaleBelow + zero - s.minBelow);
  });
}

// Here the nearest bar drops onto zero: with zero 0.5, bars 0.6, 0.7, 0.8 become 0.5, 0.75, 1.
// Bars at zero are then skipped, so a second run takes 0.75 down to 0.5 as well.
void normalize(BarValues &v, const BarLocks &locked, size_t pos, double zero)
{
  const SideStatistics s = sideStatistics(v, locked, pos, zero, false);
  const double rangeAbove = s.maxAbove - s.minAbove;
  const double rangeBelow = s.maxBelow - s.minBelow;

  // A side whose bars all sit at one distance goes to its end of the range.
  double scaleAbove = 0, baseAbove = zero;
  if (rangeAbove == 0)
    baseAbove = s.maxAbove != 0 ? 1 : zero;
  else
    scaleAbove = (1 - zero) / rangeAbove;
  double scaleBelow = 0, baseBelow = zero;
  if (rangeBelow == 0)
    baseBelow = s.maxBelow != 0 ? 0 : zero;
  else
    scaleBelow = zero / rangeBelow;

  forUnlocked(locked, pos, [&](size_t i) {
    if (v[i] == zero) return;
    v[i] =
      clamp01(v[i] > zero ? std::max(zero, (v[i] - zero - s.minAbove) * scaleAbove + baseAbove)
                          : std::min(zero, (v[i] - zero + s.minBelow) * scaleBelow + baseBelow));
  });
}

void randomize(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng)
{
  forUnlocked(locked, pos, [&](size_t i) { v[i] = uniform01(rng); });
}

void sparseRandomize(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng)
{
  constexpr double chance = double(0.1f);
  forUnlocked(locked, pos, [&](size_t i) {
    if (uniform01(rng) < chance) v[i] = uniform01(rng);
  });
}

void randomWalk(BarValues &v, const BarLocks &locked, size_t pos, std::mt19937_64 &rng)
{
  forUnlocked(locked, pos, [&](size_t i) { v[i] = clamp01(v[i] + 0.02 * uniform01(rng) - 0.01); });
}

void randomWalkToZero(BarValues &v, const BarLocks &locked, size_t pos, double zero,
                      std::mt19937_64 &rng)
{
  forUnlocked(locked, pos, [&](size_t i) {
    // Noise of up to 0.01 either way plus 2% of the way to zero: with zero 0.5 and a draw of 0.5,
    // a bar at 1 moves to 0.99.
    v[i] = clamp01(v[i] + 0.02 * (uniform01(rng) + zero - 0.5 - v[i]));
  });
}

void decreaseEvery(BarValues &v, const BarLocks &locked, size_t pos, size_t step, double zero)
{
  forUnlocked(locked, pos, step, [&](size_t i) { v[i] = clamp01(zero + 0.9 * (v[i] - zero)); });
}

void permute(BarArrays &bars, size_t pos, std::mt19937 &rng)
{
  gather(bars, pos);
  std::shuffle(bars.activeValue.begin(), bars.activeValue.end(), rng);
  scatter(bars, pos);
}

void sortDescending(BarArrays &bars, size_t pos)
{
  gather(bars, pos);
  std::sort(bars.activeValue.begin(), bars.activeValue.end(), std::greater<double>());
  scatter(bars, pos);
}

void sortAscending(BarArrays &bars, size_t pos)
{
  gather(bars, pos);
  std::sort(bars.activeValue.begin(), bars.activeValue.end());
  scatter(bars, pos);
}

void rotateBack(BarArrays &bars, size_t pos)
{
  gather(bars, pos);
  // When every bar from pos on is locked, gather leaves the vector empty and begin() + 1 would be
  // invalid.
  if (!bars.activeValue.empty())
    std::rotate(bars.activeValue.begin(), bars.activeValue.begin() + 1, bars.activeValue.end());
  scatter(bars, pos);
}

void rotateForward(BarArrays &bars, size_t pos)
{
  gather(bars, pos);
  if (!bars.activeValue.empty())
    std::rotate(bars.activeValue.rbegin(), bars.activeValue.rbegin() + 1, bars.activeValue.rend());
  scatter(bars, pos);
}

} // namespace BarOps

namespace {

// The 64-bit generator of "r" and "t", seeded afresh at each key press.
std::mt19937_64 generator64() { return std::mt19937_64(randomSeed()); }

} // namespace

BarKeyResult applyBarKey(BarArrays &bars, int32_t character, bool shift, size_t pos)
{
  using namespace BarOps;
  BarValues &v = bars.value;
  const BarLocks &locked = bars.barState;
  const double z = bars.zero;

  switch (character) {
  case 'a': mirrorEverySecond(v, locked, pos, z); break;
  case 'd': shift ? cycleMinMidMax(v, locked, pos) : resetAll(v, bars.defaultValue, locked); break;
  case 'e': shift ? emphasizeHigh(v, locked, pos, z) : emphasizeLow(v, locked, pos, z); break;
  case 'f': shift ? highpass(v, locked, pos, z) : lowpass(v, locked, pos, z); break;
  case 'i': shift ? fullInvert(v, locked, pos, z) : invert(v, locked, pos, z); break;
  case 'l': shift ? setAllLocksOpposite(bars.barState, pos) : toggleLock(bars.barState, pos); break;
  case 'n': shift ? normalize(v, locked, pos, z) : normalizePreservingMin(v, locked, pos, z); break;
  case 'p': {
    std::mt19937 rng(randomSeed());
    permute(bars, pos, rng);
    break;
  }
  case 'r': {
    auto rng = generator64();
    shift ? sparseRandomize(v, locked, pos, rng) : randomize(v, locked, pos, rng);
    break;
  }
  case 's': shift ? sortAscending(bars, pos) : sortDescending(bars, pos); break;
  case 't': {
    auto rng = generator64();
    shift ? randomWalkToZero(v, locked, pos, z, rng) : randomWalk(v, locked, pos, rng);
    break;
  }
  case 'z':
    // Copies a whole snapshot, so the values of locked bars change as well; the locks are not in
    // the ring and stay as they are.
    shift ? redo(bars.undoValue, v) : undo(bars.undoValue, v);
    return BarKeyResult::restored;
  case ',': rotateBack(bars, pos); break;
  case '.': rotateForward(bars, pos); break;
  default:
    // '0' ends in notHandled, so the step is 1 to 9, as forUnlocked needs.
    if (character >= '1' && character <= '9') {
      decreaseEvery(v, locked, pos, size_t(character - '0'), z);
      break;
    }
    return BarKeyResult::notHandled;
  }
  return BarKeyResult::edited;
}

} // namespace VSTGUI
