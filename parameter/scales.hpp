// The scale of every parameter range. Each exists once, with static storage,
// and is referenced (never copied) by values, host parameters and controls.
#pragma once

#include "scale.hpp"

namespace Steinberg {
namespace Synth {

struct Scales {
  static SomeDSP::IntScale<double> boolScale;
  static SomeDSP::IntScale<double> seedScale;
  static SomeDSP::LinearScale<double> defaultScale;

  static SomeDSP::LogScale<double> gainScale;
  static SomeDSP::LogScale<double> boostScale;

  static SomeDSP::LogScale<double> exciterGainScale;
  static SomeDSP::LogScale<double> exciterAttackScale;
  static SomeDSP::LogScale<double> exciterDecayScale;
  static SomeDSP::LogScale<double> exciterLowpassCutoffScale;

  static SomeDSP::LinearScale<double> combTimeScale;
  static SomeDSP::LogScale<double> frequencyScale;
  static SomeDSP::LogScale<double> lowpassCutoffScale;
  static SomeDSP::LogScale<double> highpassCutoffScale;
  static SomeDSP::LogScale<double> lowpassAScale;
  static SomeDSP::LogScale<double> lowpassDScale;
  static SomeDSP::LogScale<double> lowpassSScale;
  static SomeDSP::LogScale<double> lowpassRScale;
  static SomeDSP::LogScale<double> distanceScale;
  static SomeDSP::LogScale<double> propagationScale;
  static SomeDSP::LogScale<double> randomFrequencyScale;

  static SomeDSP::LogScale<double> compressorTimeScale;
  static SomeDSP::LogScale<double> compressorThresholdScale;

  static SomeDSP::IntScale<double> nVoiceScale;
  static SomeDSP::IntScale<double> nUnisonScale;
  static SomeDSP::LogScale<double> unisonDetuneScale;

  static SomeDSP::IntScale<double> octaveScale;
  static SomeDSP::IntScale<double> semitoneScale;
  static SomeDSP::IntScale<double> milliScale;
  static SomeDSP::IntScale<double> equalTemperamentScale;
  static SomeDSP::IntScale<double> pitchA4HzScale;
};

} // namespace Synth
} // namespace Steinberg
