// Every parameter in one row: its id, name, scale, default, unit and the
// offset between the value stored and the value shown. The value table, the
// host parameters, the editor's text knobs, the engine's tuning and the
// renderer's listing all read it; adding a parameter is adding its row.
#pragma once

#include "parameterid.hpp"
#include "scales.hpp"

#include <cstddef>
#include <cstdint>

namespace Steinberg {
namespace Synth {

// The scale a row maps through: the one of the three its kind names.
struct RowScale {
  enum Kind { linear, log, integer } kind;
  const SomeDSP::LinearScale<double> *linearScale = nullptr;
  const SomeDSP::LogScale<double> *logScale = nullptr;
  const SomeDSP::IntScale<double> *intScale = nullptr;
};

constexpr RowScale linearScale(const SomeDSP::LinearScale<double> &scale)
{
  return {RowScale::linear, &scale, nullptr, nullptr};
}
constexpr RowScale logScale(const SomeDSP::LogScale<double> &scale)
{
  return {RowScale::log, nullptr, &scale, nullptr};
}
constexpr RowScale intScale(const SomeDSP::IntScale<double> &scale)
{
  return {RowScale::integer, nullptr, nullptr, &scale};
}

// A default as a knob position in [0, 1], or as the value shown (seconds,
// hertz, a factor; for an integer the number the editor shows, offset
// included).
struct RowDefault {
  double value = 0.0;
  bool isShown = false;
};

constexpr RowDefault normalized(double value) { return {value, false}; }
constexpr RowDefault shown(double value) { return {value, true}; }

// The host's parameter flags, as its ParameterInfo defines them.
constexpr int32_t canAutomate = 1 << 0;
constexpr int32_t isBypass = 1 << 16;

struct ParameterRow {
  uint32_t id;
  const char *name;
  RowScale scale;
  RowDefault defaultValue;
  // What the value means, for listings: the host itself is given no unit.
  const char *unit;
  // Shown value = stored value + displayOffset, so that integers stored
  // from 0 read as signed or one-based numbers ("octave" stores 0..16 for
  // -12..+4). Only integers have one.
  int32_t displayOffset = 0;
  int32_t flags = canAutomate;
};

namespace TableRows {

namespace ID = ParameterID;
using S = Scales;

// In id order, which is also the order of the state.
inline constexpr ParameterRow rows[] = {
  // id, name, scale, default, unit, shown - stored, flags
  {ID::bypass, "bypass", intScale(S::boolScale), shown(0), "switch", 0, canAutomate | isBypass},

  {ID::frequency0 + 0, "frequency0", logScale(S::frequencyScale), shown(100), "Hz"},
  {ID::frequency0 + 1, "frequency1", logScale(S::frequencyScale), shown(120), "Hz"},
  {ID::frequency0 + 2, "frequency2", logScale(S::frequencyScale), shown(140), "Hz"},
  {ID::frequency0 + 3, "frequency3", logScale(S::frequencyScale), shown(160), "Hz"},
  {ID::frequency0 + 4, "frequency4", logScale(S::frequencyScale), shown(180), "Hz"},
  {ID::frequency0 + 5, "frequency5", logScale(S::frequencyScale), shown(200), "Hz"},
  {ID::frequency0 + 6, "frequency6", logScale(S::frequencyScale), shown(220), "Hz"},
  {ID::frequency0 + 7, "frequency7", logScale(S::frequencyScale), shown(240), "Hz"},
  {ID::frequency0 + 8, "frequency8", logScale(S::frequencyScale), shown(260), "Hz"},
  {ID::frequency0 + 9, "frequency9", logScale(S::frequencyScale), shown(280), "Hz"},
  {ID::frequency0 + 10, "frequency10", logScale(S::frequencyScale), shown(300), "Hz"},
  {ID::frequency0 + 11, "frequency11", logScale(S::frequencyScale), shown(320), "Hz"},
  {ID::frequency0 + 12, "frequency12", logScale(S::frequencyScale), shown(340), "Hz"},
  {ID::frequency0 + 13, "frequency13", logScale(S::frequencyScale), shown(360), "Hz"},
  {ID::frequency0 + 14, "frequency14", logScale(S::frequencyScale), shown(380), "Hz"},
  {ID::frequency0 + 15, "frequency15", logScale(S::frequencyScale), shown(400), "Hz"},
  {ID::frequency0 + 16, "frequency16", logScale(S::frequencyScale), shown(420), "Hz"},
  {ID::frequency0 + 17, "frequency17", logScale(S::frequencyScale), shown(440), "Hz"},
  {ID::frequency0 + 18, "frequency18", logScale(S::frequencyScale), shown(460), "Hz"},
  {ID::frequency0 + 19, "frequency19", logScale(S::frequencyScale), shown(480), "Hz"},
  {ID::frequency0 + 20, "frequency20", logScale(S::frequencyScale), shown(500), "Hz"},
  {ID::frequency0 + 21, "frequency21", logScale(S::frequencyScale), shown(520), "Hz"},
  {ID::frequency0 + 22, "frequency22", logScale(S::frequencyScale), shown(540), "Hz"},
  {ID::frequency0 + 23, "frequency23", logScale(S::frequencyScale), shown(560), "Hz"},

  {ID::combTime0 + 0, "combTime0", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 1, "combTime1", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 2, "combTime2", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 3, "combTime3", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 4, "combTime4", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 5, "combTime5", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 6, "combTime6", linearScale(S::combTimeScale), normalized(0.5), "s"},
  {ID::combTime0 + 7, "combTime7", linearScale(S::combTimeScale), normalized(0.5), "s"},

  {ID::gain, "gain", logScale(S::gainScale), normalized(0.5), "factor"},
  {ID::boost, "boost", logScale(S::boostScale), shown(1.0), "factor"},

  {ID::exciterGain, "exciterGain", logScale(S::exciterGainScale), normalized(0.5), "factor"},
  {ID::exciterAttack, "exciterAttack", logScale(S::exciterAttackScale), normalized(0.0), "s"},
  {ID::exciterDecay, "exciterDecay", logScale(S::exciterDecayScale), normalized(0.0), "s"},
  {ID::exciterNoiseMix, "exciterNoiseMix", linearScale(S::defaultScale), normalized(1.0),
   "mix 0..1"},
  {ID::exciterLowpassCutoff, "exciterLowpassCutoff", logScale(S::exciterLowpassCutoffScale),
   normalized(0.5), "Hz"},

  {ID::lowpassCutoff, "lowpassCutoff", logScale(S::lowpassCutoffScale), shown(12000.0), "Hz"},
  {ID::highpassCutoff, "highpassCutoff", logScale(S::highpassCutoffScale), normalized(0.5), "Hz"},
  {ID::lowpassA, "lowpassA", logScale(S::lowpassAScale), normalized(0.0), "s"},
  {ID::lowpassD, "lowpassD", logScale(S::lowpassDScale), normalized(0.5), "s"},
  {ID::lowpassS, "lowpassS", logScale(S::lowpassSScale), normalized(0.5), "level"},
  {ID::lowpassR, "lowpassR", logScale(S::lowpassRScale), normalized(0.5), "s"},

  {ID::distance, "distance", logScale(S::distanceScale), normalized(0.5), "factor"},
  {ID::propagation, "propagation", logScale(S::propagationScale), shown(0.9), "factor"},
  {ID::connection, "connection", intScale(S::boolScale), shown(0),
   "switch: Off parallel, On serial"},

  {ID::randomComb, "randomComb", linearScale(S::defaultScale), normalized(0.01), "amount"},
  {ID::randomFrequency, "randomFrequency", logScale(S::randomFrequencyScale), normalized(0.0),
   "amount"},

  {ID::seedNoise, "seedNoise", intScale(S::seedScale), shown(11467559), "seed"},
  {ID::seedComb, "seedComb", intScale(S::seedScale), shown(14700349), "seed"},
  {ID::seedString, "seedString", intScale(S::seedScale), shown(3937273), "seed"},
  {ID::seedUnison, "seedUnison", intScale(S::seedScale), shown(2060287), "seed"},

  {ID::retriggerNoise, "retriggerNoise", intScale(S::boolScale), shown(0), "switch"},
  {ID::retriggerComb, "retriggerComb", intScale(S::boolScale), shown(0), "switch"},
  {ID::retriggerString, "retriggerString", intScale(S::boolScale), shown(1), "switch"},
  {ID::retriggerUnison, "retriggerUnison", intScale(S::boolScale), shown(0), "switch"},

  {ID::compressor, "compressor", intScale(S::boolScale), shown(1), "switch"},
  {ID::compressorTime, "compressorTime", logScale(S::compressorTimeScale), shown(0.1), "s"},
  {ID::compressorThreshold, "compressorThreshold", logScale(S::compressorThresholdScale),
   shown(0.5), "level"},

  {ID::nVoice, "nVoice", intScale(S::nVoiceScale), shown(8), "voices", 1},
  {ID::nUnison, "nUnison", intScale(S::nUnisonScale), shown(2), "copies", 1},
  {ID::unisonDetune, "unisonDetune", logScale(S::unisonDetuneScale), normalized(0.25), "amount"},
  {ID::unisonSpread, "unisonSpread", linearScale(S::defaultScale), normalized(0.5), "amount"},
  {ID::unisonGainRandom, "unisonGainRandom", linearScale(S::defaultScale), normalized(0.0),
   "amount"},
  {ID::unisonDetuneRandom, "unisonDetuneRandom", intScale(S::boolScale), shown(1), "switch"},

  {ID::octave, "octave", intScale(S::octaveScale), shown(0), "octaves", -12},
  {ID::semitone, "semitone", intScale(S::semitoneScale), shown(0), "steps", -120},
  {ID::milli, "milli", intScale(S::milliScale), shown(0), "thousandths of a step", -1000},
  {ID::equalTemperament, "equalTemperament", intScale(S::equalTemperamentScale), shown(12),
   "steps per octave", 1},
  {ID::pitchA4Hz, "pitchA4Hz", intScale(S::pitchA4HzScale), shown(440), "Hz", 100},
  {ID::pitchBend, "pitchBend", linearScale(S::defaultScale), normalized(0.5), "amount"},
};

constexpr bool sameName(const char *a, const char *b)
{
  for (; *a != 0 || *b != 0; ++a, ++b)
    if (*a != *b) return false;
  return true;
}

// Row i is id i; no two rows share a name; each row has a unit, and only
// integers have an offset and are given their default as the number shown.
constexpr bool wellFormed()
{
  constexpr size_t count = sizeof(rows) / sizeof(rows[0]);
  if (count != ID::ID_ENUM_LENGTH) return false;
  for (size_t i = 0; i < count; ++i) {
    const ParameterRow &row = rows[i];
    const bool isInteger = row.scale.kind == RowScale::integer;
    if (row.id != i || row.unit == nullptr || *row.unit == 0) return false;
    if (!isInteger && row.displayOffset != 0) return false;
    if (isInteger && !row.defaultValue.isShown) return false;
    for (size_t j = 0; j < i; ++j)
      if (sameName(rows[j].name, row.name)) return false;
  }
  return true;
}
static_assert(wellFormed(), "a parameter row is out of order, doubled or inconsistent");

} // namespace TableRows

inline constexpr const ParameterRow (&parameterTable)[ParameterID::ID_ENUM_LENGTH] =
  TableRows::rows;

// What a stored integer is shown plus: -12 for "octave", which stores 11 for -1.
constexpr int32_t displayOffsetOf(uint32_t id) { return parameterTable[id].displayOffset; }

} // namespace Synth
} // namespace Steinberg
