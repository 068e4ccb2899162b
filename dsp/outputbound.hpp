// How loud the engine ever lets anything get: the level at which a voice
// counts as run away, and the ceiling that puts on every output sample.
#pragma once

namespace EngineBound {

// The loudest stable settings (every gain at its maximum, no compressor,
// chords) keep a voice's output below a few thousand (about +70 dBFS).
// A loop that diverges grows exponentially, so a bound some 50 dB higher
// costs nothing musical, still catches it about 30 orders of magnitude before
// float overflow, and keeps a sum of every voice and tail, times the largest
// output gain, far inside the float range.
constexpr float runawayLevel = 1.0e6f;

// The voices one mix sums, and the largest output gain ("gain" 1 × "boost" 8).
constexpr unsigned voices = 16;
constexpr double largestOutputGain = 1.0 * 8.0;

// Every voice and the steal-tail buffer just below runawayLevel, times the
// largest output gain: no sample the engine renders is louder.
constexpr double outputCeiling = (voices + 1) * double(runawayLevel) * largestOutputGain;

} // namespace EngineBound
