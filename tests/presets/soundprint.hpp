// A sound's print for telling presets apart: band levels over time, and the
// distance between two prints.
#pragma once

#include <vector>

namespace KelmoraTest {

// Levels in dB of third-octave bands from 50 Hz to 16 kHz in four stretches
// of the sound (the attack, the first second, the body, the rest), each
// relative to the loudest band of the whole sound and floored 80 dB below
// it, so that a preset's loudness does not count, only its spectrum and how
// that moves.
struct SoundPrint {
  std::vector<double> levels; // stretch by stretch, band by band
};

SoundPrint soundPrintOf(const std::vector<float> &mono, double sampleRate);

// The root-mean-square difference of two prints, in dB.
double printDistance(const SoundPrint &a, const SoundPrint &b);

} // namespace KelmoraTest
