// The sustain pedal: while it is down, note-offs are held back, and they are
// sent when it comes up. A note struck again while held plays as a new
// note-on and is no longer held (its key is down); its next note-off is held
// again.
#pragma once

#include <array>
#include <cstdint>

namespace Steinberg {
namespace Synth {

class SustainPedal {
public:
  // Far more notes than there are voices; past it the oldest held note is
  // let go first, as the one most likely to have been stolen already.
  static constexpr uint32_t capacity = 128;

  bool isDown() const { return down; }

  // Whether the note-off is held back: only while the pedal is down.
  // `release` gets the note-off of a note that makes room.
  template<typename Release> bool hold(int32_t noteId, Release release)
  {
    if (!down) return false;
    if (find(noteId) < count) return true; // its note-off is held already
    if (count == capacity) {
      release(held[0]);
      remove(0);
    }
    held[count++] = noteId;
    return true;
  }

  // The note sounds again: its key is down, its note-off no longer held.
  void struck(int32_t noteId)
  {
    const uint32_t i = find(noteId);
    if (i < count) remove(i);
  }

  // The host's pedal value; coming up hands every held note-off to `release`.
  template<typename Release> void move(bool pressed, Release release)
  {
    if (down && !pressed) releaseAll(release);
    down = pressed;
  }

  // Hands every held note-off to `release`; the pedal stays where it is.
  template<typename Release> void releaseAll(Release release)
  {
    for (uint32_t i = 0; i < count; ++i) release(held[i]);
    count = 0;
  }

  // For an engine whose voices were all freed: nothing is held any more.
  void forgetHeld() { count = 0; }

private:
  uint32_t find(int32_t noteId) const
  {
    uint32_t i = 0;
    while (i < count && held[i] != noteId) ++i;
    return i;
  }
  void remove(uint32_t i)
  {
    for (; i + 1 < count; ++i) held[i] = held[i + 1];
    --count;
  }

  bool down = false;
  std::array<int32_t, capacity> held{};
  uint32_t count = 0;
};

} // namespace Synth
} // namespace Steinberg
