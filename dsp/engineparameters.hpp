// The parameter values the engine reads, copied from its parameter table once
// per block. Raw values as the table holds them: double for scaled values,
// unsigned for integers. A plain aggregate with no code of its own, shared by
// every instruction-set build.
#pragma once

#include <stdint.h>

constexpr unsigned engineCombCount = 8;
constexpr unsigned engineStringCount = 24;

struct EngineParameters {
  // Output.
  double gain, boost;
  // Smoothed per sample.
  double lowpassCutoff, highpassCutoff, exciterGain, propagation;
  // Lowpass envelope.
  double lowpassA, lowpassD, lowpassS, lowpassR;
  // Exciter.
  double exciterAttack, exciterDecay, exciterNoiseMix, exciterLowpassCutoff;
  // Comb delays and strings.
  double combTime[engineCombCount];
  double randomComb;
  double frequency[engineStringCount];
  double randomFrequency;
  double distance;
  uint32_t connection;
  // Compressor.
  uint32_t compressor;
  double compressorTime, compressorThreshold;
  // Random generators.
  uint32_t seedNoise, seedComb, seedString, seedUnison;
  uint32_t retriggerNoise, retriggerComb, retriggerString, retriggerUnison;
  // Voices and unison.
  uint32_t nVoice, nUnison;
  double unisonDetune, unisonSpread, unisonGainRandom;
  uint32_t unisonDetuneRandom;
  // Tuning.
  uint32_t octave, semitone, milli, equalTemperament, pitchA4Hz;
};
