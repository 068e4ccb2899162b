// How loud the engine ever lets anything get: the levels at which a voice
// counts as run away, and the ceiling they put on every output sample.
#pragma once

namespace EngineBound {

// A voice's state beyond this has run away, whatever its output. The string
// loops keep the DC the collisions inject (nothing inside a loop removes it),
// so a stable held note's loops carry far more than it sends and go on
// gathering while it is held; at 1e6 a float's step is 1/16, too coarse for
// what a loop carries on top.
constexpr float stateLevel = 1.0e6f;

// A voice's output (a frame after its pan) beyond this has run away. The
// loudest stable settings (every gain at its maximum, no compressor, chords)
// keep a voice's output below a few thousand (about +70 dBFS); a loop that
// diverges grows exponentially, so this bound costs nothing musical.
constexpr float runawayLevel = stateLevel;

// The voices one mix sums, and the largest output gain ("gain" 1 × "boost" 8).
constexpr unsigned voices = 16;
constexpr double largestOutputGain = 1.0 * 8.0;

// Every voice just below runawayLevel and the steal tails' sum just below
// stateLevel (their buffer is state: each tail in it was checked as a voice's
// output when it was written), times the largest output gain: no sample the
// engine renders is louder.
constexpr double outputCeiling = (voices * double(runawayLevel) + double(stateLevel)) * largestOutputGain;

} // namespace EngineBound
