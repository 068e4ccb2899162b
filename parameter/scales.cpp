#include "scales.hpp"

namespace Steinberg {
namespace Synth {

using SomeDSP::IntScale;
using SomeDSP::LinearScale;
using SomeDSP::LogScale;

IntScale<double> Scales::boolScale(1);
IntScale<double> Scales::seedScale(16777215);
LinearScale<double> Scales::defaultScale(0.0, 1.0);

LogScale<double> Scales::gainScale(0.0, 1.0, 0.5, 0.2);
LogScale<double> Scales::boostScale(0.0, 8.0, 0.5, 1.0);

LogScale<double> Scales::exciterGainScale(0.001, 2.0, 0.5, 0.5);
LogScale<double> Scales::exciterAttackScale(0.001, 0.2, 0.5, 0.1);
LogScale<double> Scales::exciterDecayScale(0.001, 0.5, 0.5, 0.1);
LogScale<double> Scales::exciterLowpassCutoffScale(1.0, 20000.0, 0.5, 100.0);

LinearScale<double> Scales::combTimeScale(0.0001, 0.002);
LogScale<double> Scales::frequencyScale(12.0, 1000.0, 0.5, 100.0);
LogScale<double> Scales::lowpassCutoffScale(20.0, 20000.0, 0.5, 1000.0);
LogScale<double> Scales::highpassCutoffScale(20.0, 20000.0, 0.5, 400.0);
LogScale<double> Scales::lowpassAScale(0.0001, 16.0, 0.5, 2.0);
LogScale<double> Scales::lowpassDScale(0.0001, 16.0, 0.5, 4.0);
LogScale<double> Scales::lowpassSScale(0.0, 0.9995, 0.5, 0.3);
LogScale<double> Scales::lowpassRScale(0.001, 16.0, 0.5, 2.0);
LogScale<double> Scales::distanceScale(0.001, 1.0, 0.5, 0.2);
LogScale<double> Scales::propagationScale(0.001, 1.0, 0.5, 0.7);
LogScale<double> Scales::randomFrequencyScale(0.0, 1.0, 0.5, 0.05);

LogScale<double> Scales::compressorTimeScale(0.001, 8.0, 0.5, 1.0);
LogScale<double> Scales::compressorThresholdScale(0.01, 2.0, 0.5, 0.5);

IntScale<double> Scales::nVoiceScale(15);
IntScale<double> Scales::nUnisonScale(7);
LogScale<double> Scales::unisonDetuneScale(0.0, 0.3, 0.2, 0.001);

IntScale<double> Scales::octaveScale(16);
IntScale<double> Scales::semitoneScale(168);
IntScale<double> Scales::milliScale(2000);
IntScale<double> Scales::equalTemperamentScale(119);
IntScale<double> Scales::pitchA4HzScale(900);

} // namespace Synth
} // namespace Steinberg
