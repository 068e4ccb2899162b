// The bar graph's key operations on small arrays: every binding with and
// without Shift, with and without locks, from the first and from a middle
// bar, against values worked out from the rules; the random operations by
// their properties; the undo ring.
#include "barkeys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace VSTGUI {
namespace {

const BarValues six{0.2, 0.6, 0.4, 0.8, 0.1, 0.5};
const BarValues sixDefaults{0.3, 0.3, 0.3, 0.7, 0.7, 0.7};
const BarLocks none(6, 0);
const BarLocks bar3{0, 0, 0, 1, 0, 0};

// Bars of the shared arrays plus the scratch and the ring an operation needs.
struct Fixture {
  explicit Fixture(BarValues v, BarLocks l) : value(std::move(v)), locks(std::move(l))
  {
    activeValue.reserve(value.size());
    lockedValue.reserve(value.size());
  }
  BarArrays arrays() { return {value, sixDefaults, locks, activeValue, lockedValue, ring, 0.0}; }

  BarValues value;
  BarLocks locks;
  BarValues activeValue, lockedValue;
  UndoRing ring = UndoRing(4, BarValues(6, 0.0));
};

struct KeyCase {
  char key;
  bool shift;
  size_t pos;
  BarValues before;
  BarLocks locks;
  BarValues after;
  BarLocks locksAfter; // empty: unchanged
};

TEST(BarKeys, OperationsTable)
{
  const BarValues zeros{0, 0, 0.5, 0.5, 1, 0};
  const KeyCase cases[] = {
    // "a": every second bar mirrored about the zero level (to 0 here).
    {'a', false, 0, six, none, {0, 0.6, 0, 0.8, 0, 0.5}, {}},
    {'a', true, 1, six, bar3, {0.2, 0, 0.4, 0.8, 0.1, 0}, {}},
    // "d": every unlocked bar to its default, also left of the pointer.
    {'d', false, 2, six, none, sixDefaults, {}},
    {'d', false, 2, six, bar3, {0.3, 0.3, 0.3, 0.8, 0.7, 0.7}, {}},
    // Shift "d": the first unlocked bar's value picks min, middle or max.
    {'d', true, 0, six, none, {0, 0, 0, 0, 0, 0}, {}},
    {'d', true, 0, zeros, none, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {}},
    {'d', true, 2, zeros, none, {0, 0, 1, 1, 1, 1}, {}},
    {'d', true, 2, zeros, {0, 0, 1, 0, 0, 0}, {0, 0, 0.5, 1, 1, 1}, {}},
    // "e": emphasize low, v (i + 1)^(-1/16); Shift: v ((i + 1) 0.1 / 6 + 0.9).
    {'e',
     false,
     0,
     six,
     none,
     {0.2, 0.574561968, 0.373456406, 0.733603235, 0.090430384, 0.447028849},
     {}},
    {'e', false, 2, six, bar3, {0.2, 0.6, 0.373456406, 0.8, 0.090430384, 0.447028849}, {}},
    {'e', true, 0, six, none, {0.183333333, 0.56, 0.38, 0.773333333, 0.098333333, 0.5}, {}},
    {'e', true, 2, six, bar3, {0.2, 0.6, 0.38, 0.8, 0.098333333, 0.5}, {}},
    // "f": three-bar mean in place; Shift: the bar minus its neighbours' mean.
    {'f',
     false,
     0,
     six,
     none,
     {0.266666667, 0.422222222, 0.540740741, 0.480246914, 0.360082305, 0.286694102},
     {}},
    {'f', false, 2, six, bar3, {0.2, 0.6, 0.6, 0.8, 0.466666667, 0.322222222}, {}},
    {'f', true, 0, six, none, {0, 0.4, 0, 0.75, 0, 0.25}, {}},
    {'f', true, 2, six, bar3, {0.2, 0.6, 0, 0.8, 0, 0.25}, {}},
    // "i": mirrored within the band of the nearest and farthest bar; a bar
    // at the zero level makes the band start there. Shift: 1 - v.
    {'i', false, 0, six, none, {0.7, 0.3, 0.5, 0.1, 0.8, 0.4}, {}},
    {'i', false, 2, six, bar3, {0.2, 0.6, 0.2, 0.8, 0.5, 0.1}, {}},
    {'i', false, 0, {0, 0.5, 0.25, 1, 0.75, 0.5}, none, {1, 0.5, 0.75, 0, 0.25, 0.5}, {}},
    {'i', false, 3, {0, 0, 0, 0.1, 0.3, 0.2}, none, {0, 0, 0, 0.3, 0.1, 0.2}, {}},
    {'i', true, 0, six, none, {0.8, 0.4, 0.6, 0.2, 0.9, 0.5}, {}},
    {'i', true, 2, six, bar3, {0.2, 0.6, 0.6, 0.8, 0.9, 0.5}, {}},
    // "l": the lock of the pointer's bar; Shift: every bar to its opposite.
    {'l', false, 0, six, none, six, {1, 0, 0, 0, 0, 0}},
    {'l', false, 3, six, bar3, six, none},
    {'l', true, 2, six, bar3, six, BarLocks(6, 1)},
    {'l', true, 3, six, bar3, six, none},
    // "n": stretched to 1, the nearest bar keeps its distance; Shift: the
    // nearest goes to 0. A bar that sets the largest distance is also tried
    // as the smallest (0.1 in the rows from bar 3).
    {'n', false, 0, six, none, {0.228571429, 0.742857143, 0.485714286, 1, 0.1, 0.614285714}, {}},
    {'n', false, 2, six, bar3, {0.2, 0.6, 0.775, 0.8, 0.1, 1}, {}},
    {'n', false, 5, six, none, {0.2, 0.6, 0.4, 0.8, 0.1, 1}, {}},
    {'n', true, 0, six, none, {0.142857143, 0.714285714, 0.428571429, 1, 0, 0.571428571}, {}},
    {'n', true, 2, six, bar3, {0.2, 0.6, 0.75, 0.8, 0, 1}, {}},
    {'n', true, 5, six, none, {0.2, 0.6, 0.4, 0.8, 0.1, 1}, {}},
    {'n', true, 3, {0, 0, 0, 0.1, 0.3, 0.2}, none, {0, 0, 0, 0, 1, 0.5}, {}},
    {'n', true, 0, {0, 0, 0, 0, 0, 0}, none, {0, 0, 0, 0, 0, 0}, {}},
    // "s": sorted descending; Shift: ascending. Locked bars keep their place.
    {'s', false, 0, six, none, {0.8, 0.6, 0.5, 0.4, 0.2, 0.1}, {}},
    {'s', false, 2, six, bar3, {0.2, 0.6, 0.5, 0.8, 0.4, 0.1}, {}},
    {'s', true, 0, six, none, {0.1, 0.2, 0.4, 0.5, 0.6, 0.8}, {}},
    {'s', true, 2, six, bar3, {0.2, 0.6, 0.1, 0.8, 0.4, 0.5}, {}},
    // "," rotates towards the pointer, "." away from it.
    {',', false, 0, six, none, {0.6, 0.4, 0.8, 0.1, 0.5, 0.2}, {}},
    {',', true, 2, six, bar3, {0.2, 0.6, 0.1, 0.8, 0.5, 0.4}, {}},
    {'.', false, 0, six, none, {0.5, 0.2, 0.6, 0.4, 0.8, 0.1}, {}},
    {'.', true, 2, six, bar3, {0.2, 0.6, 0.5, 0.8, 0.4, 0.1}, {}},
    {',', false, 0, six, BarLocks(6, 1), six, {}},
    // Digits: every k-th bar from the pointer times 0.9.
    {'1', false, 0, six, none, {0.18, 0.54, 0.36, 0.72, 0.09, 0.45}, {}},
    {'2', false, 1, six, bar3, {0.2, 0.54, 0.4, 0.8, 0.1, 0.45}, {}},
    {'3', false, 1, six, none, {0.2, 0.54, 0.4, 0.8, 0.09, 0.5}, {}},
    {'4', true, 0, six, none, {0.18, 0.6, 0.4, 0.8, 0.09, 0.5}, {}},
    {'5', false, 0, six, none, {0.18, 0.6, 0.4, 0.8, 0.1, 0.45}, {}},
    {'6', false, 2, six, none, {0.2, 0.6, 0.36, 0.8, 0.1, 0.5}, {}},
    {'7', true, 3, six, bar3, six, {}},
    {'8', false, 5, six, none, {0.2, 0.6, 0.4, 0.8, 0.1, 0.45}, {}},
    {'9', false, 0, six, none, {0.18, 0.6, 0.4, 0.8, 0.1, 0.5}, {}},
  };

  for (const KeyCase &c : cases) {
    SCOPED_TRACE(std::string(c.shift ? "Shift + " : "") + c.key + " from bar " +
                 std::to_string(c.pos) + (c.locks == none ? "" : ", with locks"));
    Fixture f(c.before, c.locks);
    BarArrays bars = f.arrays();
    ASSERT_EQ(BarKeyResult::edited, applyBarKey(bars, c.key, c.shift, c.pos));
    ASSERT_EQ(c.after.size(), f.value.size());
    for (size_t i = 0; i < c.after.size(); ++i)
      EXPECT_NEAR(c.after[i], f.value[i], 1e-9) << "bar " << i;
    EXPECT_EQ(c.locksAfter.empty() ? c.locks : c.locksAfter, f.locks);
  }
}

TEST(BarKeys, KeysOutsideTheTableChangeNothing)
{
  for (int32_t key : {int32_t('x'), int32_t('b'), int32_t('0'), int32_t(' '), int32_t('D'), 0}) {
    for (bool shift : {false, true}) {
      Fixture f(six, none);
      BarArrays bars = f.arrays();
      EXPECT_EQ(BarKeyResult::notHandled, applyBarKey(bars, key, shift, 2)) << key;
      EXPECT_EQ(six, f.value);
      EXPECT_EQ(none, f.locks);
    }
  }
}

// "p", "r", Shift "r", "t", Shift "t": results in [0, 1], locked bars and
// bars before the pointer's bar untouched, and something changes.
TEST(BarKeys, RandomOperations)
{
  const BarValues start{0.5, 0.5, 0.0, 0.3, 1.0, 0.7, 0.2, 0.9, 0.0, 0.6, 1.0, 0.4};
  const BarLocks locks{0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
  const size_t pos = 2;
  struct Key {
    char key;
    bool shift;
  };
  for (Key k : {Key{'p', false}, Key{'p', true}, Key{'r', false}, Key{'r', true}, Key{'t', false},
                Key{'t', true}}) {
    SCOPED_TRACE(std::string(k.shift ? "Shift + " : "") + k.key);
    bool changed = false;
    // Sparse randomizing touches a tenth of the bars: enough presses that
    // one of them changes something.
    for (int press = 0; press < 50 && !changed; ++press) {
      Fixture f(start, locks);
      const BarValues defaults = start;
      BarArrays bars{f.value, defaults, f.locks, f.activeValue, f.lockedValue, f.ring, 0.0};
      ASSERT_EQ(BarKeyResult::edited, applyBarKey(bars, k.key, k.shift, pos));
      for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_GE(f.value[i], 0.0);
        EXPECT_LE(f.value[i], 1.0);
        if (i < pos || locks[i]) {
          EXPECT_EQ(start[i], f.value[i]) << "bar " << i;
        }
      }
      changed = f.value != start;
      if (k.key == 'p') {
        // A permutation keeps the values.
        BarValues a(start.begin() + pos, start.end()), b(f.value.begin() + pos, f.value.end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
      }
    }
    EXPECT_TRUE(changed);
  }
}

TEST(BarKeys, UniformDrawsUseTheTop53Bits)
{
  std::mt19937_64 rng(1);
  const uint64_t first = std::mt19937_64(1)();
  EXPECT_EQ(double(first >> 11) / 9007199254740992.0, uniform01(rng));
  for (int i = 0; i < 10000; ++i) {
    const double r = uniform01(rng);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST(BarKeys, UndoAndRedoWrapRoundTheRing)
{
  UndoRing ring(4, BarValues{0.0});
  for (double v : {1.0, 2.0, 3.0}) pushUndo(ring, BarValues{v}); // ring: 0, 1, 2, 3
  BarValues value{3.0};

  const double undos[] = {2, 1, 0, 3, 2}; // past the oldest wraps to the newest
  for (double expected : undos) {
    undo(ring, value);
    EXPECT_EQ(BarValues{expected}, value);
  }
  const double redos[] = {3, 0, 1, 2, 3, 0}; // past the newest wraps to the oldest
  for (double expected : redos) {
    redo(ring, value);
    EXPECT_EQ(BarValues{expected}, value);
  }

  // A push after undoing drops the oldest of the rotated ring.
  pushUndo(ring, BarValues{9.0});
  undo(ring, value);
  EXPECT_EQ(BarValues{0.0}, value);
}

} // namespace
} // namespace VSTGUI
