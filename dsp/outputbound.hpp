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

// The loudest stable voice found by the search behind runawayLevel
// (tests/dsp/search/runaway_search.cpp, run by scripts/runaway-search.sh):
// one voice alone at velocity 1, panned hard to one side, compressor off,
// every parameter that shapes a voice over its whole range ("Serial" and
// "Parallel", notes 0 to 127 and the tuning, the comb and string arrays
// alike or apart, the note played again) at 8 to 192 kHz, random settings
// and climbs from the loudest. Chords and unison only add voices, each under
// the same check; "gain" and "boost" come after it. Stable: held for 8 s its
// output settles, its state stays within stateLevel, once its excitation is
// over it does not swell by 40 dB, and four notes of it (other draws of the
// noise and the spreads) do the same.
//
// It peaks at 7.5e4 (+97.5 dBFS; "Parallel", 96 kHz, note 81, the
// collisions chaining all strings over a long burst), its loops then at
// 0.98 of stateLevel: the state level is what bounds a stable voice.
constexpr float loudestStableVoice = 7.5e4f;

// A voice's output (a frame after its pan) beyond this has run away: 10.5 dB
// above the loudest stable voice. A diverging voice is cut off here, before
// the frame that passes it; left to the state level, outputs reached 4.3e5.
constexpr float runawayLevel = 2.5e5f;

// The voices one mix sums, and the largest output gain ("gain" 1 × "boost" 8).
constexpr unsigned voices = 16;
constexpr double largestOutputGain = 1.0 * 8.0;

// Every voice just below runawayLevel and the steal tails' sum just below
// stateLevel (their buffer is state: each tail in it was checked as a voice's
// output when it was written), times the largest output gain: no sample the
// engine renders is louder.
constexpr double outputCeiling =
  (voices * double(runawayLevel) + double(stateLevel)) * largestOutputGain;

} // namespace EngineBound
