// The bounds a voice's values are held to (their levels: outputbound.hpp):
// its output beyond ±runawayLevel, or a value of its state beyond
// ±stateLevel, has run away, and so has anything not a number. Each stage
// checks its own state with them; the engine checks the voices' output and
// the steal tails.
#pragma once

#include "lanes.hpp"
#include "outputbound.hpp"

#include <string.h>

namespace DSPCORE_NAMESPACE {

using EngineBound::runawayLevel;
using EngineBound::stateLevel;

// Not within ±level; a value that is not a number counts as out.
inline bool beyond(float x, float level) { return !(x <= level && x >= -level); }
inline VecI beyond(VecF x, float level) { return ~((x <= level) & (x >= -level)); }

// A voice's output that has run away.
inline bool runaway(float x) { return beyond(x, runawayLevel); }
inline VecI runaway(VecF x) { return beyond(x, runawayLevel); }

// A value of a voice's state that has run away. The state of a stable voice
// goes far beyond its output (the loops keep the DC of the collisions),
// hence its own level.
inline bool stateRunaway(float x) { return beyond(x, stateLevel); }
inline VecI stateRunaway(VecF x) { return beyond(x, stateLevel); }

// A frame of the steal tails' sum that has run away. Their buffer is state:
// each tail in it was checked as a voice's output when it was written, and
// several loud voices stolen at once may add up beyond that.
inline bool tailsRunaway(float x) { return beyond(x, stateLevel); }

inline VecF loadLanes(const float *p)
{
  VecF v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The lanes of a stage's state field that have run away.
inline VecI runawayLanes(const float *field) { return stateRunaway(loadLanes(field)); }

} // namespace DSPCORE_NAMESPACE
