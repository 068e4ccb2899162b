#include "parameter.hpp"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

namespace Steinberg {
namespace Synth {

using Vst::ParameterInfo;
using LinearValue = FloatValue<SomeDSP::LinearScale<double>>;
using LogValue = FloatValue<SomeDSP::LogScale<double>>;

GlobalParameter::GlobalParameter()
{
  using namespace ParameterID;
  using S = Scales;
  constexpr int32_t automate = ParameterInfo::kCanAutomate;

  value.resize(ID_ENUM_LENGTH);

  // The last argument of an integer value is what the editor and the host
  // add to the stored number: "octave" shows -12..+4, "nVoice" 1..16.

  value[bypass] = std::make_unique<IntValue>(
    0, S::boolScale, "bypass", ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);

  for (uint32_t i = 0; i < nString; ++i) {
    auto name = "frequency" + std::to_string(i);
    value[frequency0 + i] = std::make_unique<LogValue>(
      S::frequencyScale.reverseMap(100.0 + 20.0 * i), S::frequencyScale, name.c_str(), automate);
  }
  for (uint32_t i = 0; i < nComb; ++i) {
    auto name = "combTime" + std::to_string(i);
    value[combTime0 + i]
      = std::make_unique<LinearValue>(0.5, S::combTimeScale, name.c_str(), automate);
  }

  value[gain] = std::make_unique<LogValue>(0.5, S::gainScale, "gain", automate);
  value[boost]
    = std::make_unique<LogValue>(S::boostScale.reverseMap(1.0), S::boostScale, "boost", automate);

  value[exciterGain]
    = std::make_unique<LogValue>(0.5, S::exciterGainScale, "exciterGain", automate);
  value[exciterAttack]
    = std::make_unique<LogValue>(0.0, S::exciterAttackScale, "exciterAttack", automate);
  value[exciterDecay]
    = std::make_unique<LogValue>(0.0, S::exciterDecayScale, "exciterDecay", automate);
  value[exciterNoiseMix]
    = std::make_unique<LinearValue>(1.0, S::defaultScale, "exciterNoiseMix", automate);
  value[exciterLowpassCutoff] = std::make_unique<LogValue>(
    0.5, S::exciterLowpassCutoffScale, "exciterLowpassCutoff", automate);

  value[lowpassCutoff] = std::make_unique<LogValue>(
    S::lowpassCutoffScale.reverseMap(12000.0), S::lowpassCutoffScale, "lowpassCutoff", automate);
  value[highpassCutoff]
    = std::make_unique<LogValue>(0.5, S::highpassCutoffScale, "highpassCutoff", automate);
  value[lowpassA] = std::make_unique<LogValue>(0.0, S::lowpassAScale, "lowpassA", automate);
  value[lowpassD] = std::make_unique<LogValue>(0.5, S::lowpassDScale, "lowpassD", automate);
  value[lowpassS] = std::make_unique<LogValue>(0.5, S::lowpassSScale, "lowpassS", automate);
  value[lowpassR] = std::make_unique<LogValue>(0.5, S::lowpassRScale, "lowpassR", automate);

  value[distance] = std::make_unique<LogValue>(0.5, S::distanceScale, "distance", automate);
  value[propagation] = std::make_unique<LogValue>(
    S::propagationScale.reverseMap(0.9), S::propagationScale, "propagation", automate);
  value[connection] = std::make_unique<IntValue>(0, S::boolScale, "connection", automate);

  value[randomComb] = std::make_unique<LinearValue>(0.01, S::defaultScale, "randomComb", automate);
  value[randomFrequency]
    = std::make_unique<LogValue>(0.0, S::randomFrequencyScale, "randomFrequency", automate);

  value[seedNoise] = std::make_unique<IntValue>(11467559, S::seedScale, "seedNoise", automate);
  value[seedComb] = std::make_unique<IntValue>(14700349, S::seedScale, "seedComb", automate);
  value[seedString] = std::make_unique<IntValue>(3937273, S::seedScale, "seedString", automate);
  value[seedUnison] = std::make_unique<IntValue>(2060287, S::seedScale, "seedUnison", automate);

  value[retriggerNoise] = std::make_unique<IntValue>(0, S::boolScale, "retriggerNoise", automate);
  value[retriggerComb] = std::make_unique<IntValue>(0, S::boolScale, "retriggerComb", automate);
  value[retriggerString] = std::make_unique<IntValue>(1, S::boolScale, "retriggerString", automate);
  value[retriggerUnison] = std::make_unique<IntValue>(0, S::boolScale, "retriggerUnison", automate);

  value[compressor] = std::make_unique<IntValue>(1, S::boolScale, "compressor", automate);
  value[compressorTime] = std::make_unique<LogValue>(
    S::compressorTimeScale.reverseMap(0.1), S::compressorTimeScale, "compressorTime", automate);
  value[compressorThreshold] = std::make_unique<LogValue>(
    S::compressorThresholdScale.reverseMap(0.5), S::compressorThresholdScale,
    "compressorThreshold", automate);

  value[nVoice] = std::make_unique<IntValue>(7, S::nVoiceScale, "nVoice", automate, 1);
  value[nUnison] = std::make_unique<IntValue>(1, S::nUnisonScale, "nUnison", automate, 1);
  value[unisonDetune]
    = std::make_unique<LogValue>(0.25, S::unisonDetuneScale, "unisonDetune", automate);
  value[unisonSpread]
    = std::make_unique<LinearValue>(0.5, S::defaultScale, "unisonSpread", automate);
  value[unisonGainRandom]
    = std::make_unique<LinearValue>(0.0, S::defaultScale, "unisonGainRandom", automate);
  value[unisonDetuneRandom]
    = std::make_unique<IntValue>(1, S::boolScale, "unisonDetuneRandom", automate);

  value[octave] = std::make_unique<IntValue>(12, S::octaveScale, "octave", automate, -12);
  value[semitone]
    = std::make_unique<IntValue>(120, S::semitoneScale, "semitone", automate, -120);
  value[milli] = std::make_unique<IntValue>(1000, S::milliScale, "milli", automate, -1000);
  value[equalTemperament]
    = std::make_unique<IntValue>(11, S::equalTemperamentScale, "equalTemperament", automate, 1);
  value[pitchA4Hz]
    = std::make_unique<IntValue>(340, S::pitchA4HzScale, "pitchA4Hz", automate, 100);
  value[pitchBend] = std::make_unique<LinearValue>(0.5, S::defaultScale, "pitchBend", automate);

  for (size_t id = 0; id < value.size(); ++id) value[id]->setId(uint32_t(id));
}

double GlobalParameter::getDefaultNormalized(int32_t id)
{
  if (id < 0 || size_t(id) >= value.size()) return 0.0;
  return value[id]->getDefaultNormalized();
}

tresult GlobalParameter::setState(IBStream *stream)
{
  IBStreamer streamer(stream, kLittleEndian);
  for (auto &entry : value)
    if (entry->readValue(streamer) != kResultOk) return kResultFalse;
  return kResultOk;
}

tresult GlobalParameter::getState(IBStream *stream)
{
  IBStreamer streamer(stream, kLittleEndian);
  for (auto &entry : value)
    if (entry->writeValue(streamer) != kResultOk) return kResultFalse;
  return kResultOk;
}

tresult GlobalParameter::addParameter(Vst::ParameterContainer &parameters)
{
  for (auto &entry : value)
    if (entry->addParameter(parameters) != kResultOk) return kResultFalse;
  return kResultOk;
}

} // namespace Synth
} // namespace Steinberg
