// The one-pole coefficients the voices' set-ups take from the parameters,
// computed whenever the parameters are read rather than at every trigger
// and for every sounding voice in every block.
#pragma once

#include "blocks.hpp"
#include "engineparameters.hpp"

namespace DSPCORE_NAMESPACE {

struct StageCoefficients {
  float exciterLowpass;         // "exciterLowpassCutoff"
  float exciterGate;            // over "exciterAttack"
  float attack, decay, release; // the lowpass envelope's stages
  float compressor;             // over half of "compressorTime"
};

inline StageCoefficients stageCoefficients(const EngineParameters &p, float fs)
{
  StageCoefficients k;
  k.exciterLowpass = onePoleCoefficient(p.exciterLowpassCutoff, fs);
  k.exciterGate = onePoleCoefficient(1.0 / p.exciterAttack, fs);
  k.attack = onePoleCoefficient(1.0 / p.lowpassA, fs);
  k.decay = onePoleCoefficient(1.0 / p.lowpassD, fs);
  k.release = onePoleCoefficient(1.0 / p.lowpassR, fs);
  k.compressor = onePoleCoefficient(2.0 / p.compressorTime, fs);
  return k;
}

} // namespace DSPCORE_NAMESPACE
