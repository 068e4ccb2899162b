// Parameter ids: indices into the parameter table, identical to the host's
// parameter tags and to the tags of the editor's controls.
#pragma once

#include <cstdint>

namespace Steinberg {
namespace Synth {
namespace ParameterID {

enum ID : uint32_t {
  bypass = 0,

  frequency0 = 1, // "frequency0" .. "frequency23"

  combTime0 = 25, // "combTime0" .. "combTime7"

  gain = 33,
  boost,
  exciterGain,
  exciterAttack,
  exciterDecay,
  exciterNoiseMix,
  exciterLowpassCutoff,
  lowpassCutoff,
  highpassCutoff,
  lowpassA,
  lowpassD,
  lowpassS,
  lowpassR,
  distance,
  propagation,
  connection,
  randomComb,
  randomFrequency,
  seedNoise,
  seedComb,
  seedString,
  seedUnison,
  retriggerNoise,
  retriggerComb,
  retriggerString,
  retriggerUnison,
  compressor,
  compressorTime,
  compressorThreshold,
  nVoice,
  nUnison,
  unisonDetune,
  unisonSpread,
  unisonGainRandom,
  unisonDetuneRandom,
  octave,
  semitone,
  milli,
  equalTemperament,
  pitchA4Hz,
  pitchBend,

  ID_ENUM_LENGTH,
};

// The sustain pedal, MIDI controller 64 through the controller's MIDI
// mapping: a hidden control that the host alone sets. It is no entry of the
// table and no part of the state.
constexpr uint32_t sustainPedal = 1064;

constexpr uint32_t nString = 24;
constexpr uint32_t nComb = 8;

static_assert(frequency0 + nString == combTime0);
static_assert(combTime0 + nComb == gain);
static_assert(pitchBend == 73 && ID_ENUM_LENGTH == 74);

} // namespace ParameterID
} // namespace Synth
} // namespace Steinberg
