// The scale of every parameter range. Each exists once, with static storage,
// and is referenced (never copied) by values, host parameters and controls.
#pragma once

#include "scale.hpp"

namespace Steinberg {
namespace Synth {

// The scale's type also settles how a value is saved: an IntScale goes with IntValue, which stores
// the raw integer in 4 bytes, the other two with FloatValue, which stores the position in 8.
// Moving a parameter between them therefore breaks the reading of existing states. A new member
// needs its definition in scales.cpp as well, or uses of it fail to link.
struct Scales {
  static const SomeDSP::IntScale<double> boolScale;
  // Its 16777216 slices are 2^24, which a double holds exactly.
  static const SomeDSP::IntScale<double> seedScale;
  static const SomeDSP::LinearScale<double> defaultScale;

  static const SomeDSP::LogScale<double> gainScale;
  static const SomeDSP::LogScale<double> boostScale;

  static const SomeDSP::LogScale<double> exciterGainScale;
  static const SomeDSP::LogScale<double> exciterAttackScale;
  static const SomeDSP::LogScale<double> exciterDecayScale;
  static const SomeDSP::LogScale<double> exciterLowpassCutoffScale;

  static const SomeDSP::LinearScale<double> combTimeScale;
  static const SomeDSP::LogScale<double> frequencyScale;
  static const SomeDSP::LogScale<double> lowpassCutoffScale;
  static const SomeDSP::LogScale<double> highpassCutoffScale;
  static const SomeDSP::LogScale<double> lowpassAScale;
  static const SomeDSP::LogScale<double> lowpassDScale;
  static const SomeDSP::LogScale<double> lowpassSScale;
  static const SomeDSP::LogScale<double> lowpassRScale;
  static const SomeDSP::LogScale<double> distanceScale;
  static const SomeDSP::LogScale<double> propagationScale;
  static const SomeDSP::LogScale<double> randomFrequencyScale;

  static const SomeDSP::LogScale<double> compressorTimeScale;
  static const SomeDSP::LogScale<double> compressorThresholdScale;

  static const SomeDSP::IntScale<double> nVoiceScale;
  static const SomeDSP::IntScale<double> nUnisonScale;
  static const SomeDSP::LogScale<double> unisonDetuneScale;

  // An IntScale starts at 0, so a signed quantity is stored shifted: with a displayOffset of -12,
  // raw 12 shows as 0 and raw 16 as 4.
  static const SomeDSP::IntScale<double> octaveScale;
  static const SomeDSP::IntScale<double> semitoneScale;
  static const SomeDSP::IntScale<double> milliScale;
  static const SomeDSP::IntScale<double> equalTemperamentScale;
  static const SomeDSP::IntScale<double> pitchA4HzScale;
};

} // namespace Synth
} // namespace Steinberg
