/*
 * Fixes the range and curve of each parameter scale. A LogScale takes its minimum, its maximum and
 * one point on the curve, as position then raw value. FloatValue saves positions, so a changed
 * number here changes the raw value an existing state restores to. These constructors run during
 * static initialization, whose order across source files is unspecified, so static objects
 * elsewhere must not use a scale while being constructed.
 */
#include "scales.hpp"

namespace Steinberg {
namespace Synth {

using SomeDSP::IntScale;
using SomeDSP::LinearScale;
using SomeDSP::LogScale;

const IntScale<double> Scales::boolScale(1);
const IntScale<double> Scales::seedScale(16777215);
const LinearScale<double> Scales::defaultScale(0.0, 1.0);

const LogScale<double> Scales::gainScale(0.0, 1.0, 0.5, 0.2);
// The exponent is log(1/8) / log(0.5) = 3, so position 0.25 gives 8 * 0.25^3 = 0.125.
const LogScale<double> Scales::boostScale(0.0, 8.0, 0.5, 1.0);

const LogScale<double> Scales::exciterGainScale(0.001, 2.0, 0.5, 0.5);
const LogScale<double> Scales::exciterAttackScale(0.001, 0.2, 0.5, 0.1);
const LogScale<double> Scales::exciterDecayScale(0.001, 0.5, 0.5, 0.1);
const LogScale<double> Scales::exciterLowpassCutoffScale(1.0, 20000.0, 0.5, 100.0);

const LinearScale<double> Scales::combTimeScale(0.0001, 0.002);
const LogScale<double> Scales::frequencyScale(12.0, 1000.0, 0.5, 100.0);
const LogScale<double> Scales::lowpassCutoffScale(20.0, 20000.0, 0.5, 1000.0);
const LogScale<double> Scales::highpassCutoffScale(20.0, 20000.0, 0.5, 400.0);
const LogScale<double> Scales::lowpassAScale(0.0001, 16.0, 0.5, 2.0);
const LogScale<double> Scales::lowpassDScale(0.0001, 16.0, 0.5, 4.0);
const LogScale<double> Scales::lowpassSScale(0.0, 0.9995, 0.5, 0.3);
const LogScale<double> Scales::lowpassRScale(0.001, 16.0, 0.5, 2.0);
const LogScale<double> Scales::distanceScale(0.001, 1.0, 0.5, 0.2);
// The curve point lies above the middle of the range, so the exponent is below 1 and the value
// rises fastest near position 0.
const LogScale<double> Scales::propagationScale(0.001, 1.0, 0.5, 0.7);
const LogScale<double> Scales::randomFrequencyScale(0.0, 1.0, 0.5, 0.05);

const LogScale<double> Scales::compressorTimeScale(0.001, 8.0, 0.5, 1.0);
const LogScale<double> Scales::compressorThresholdScale(0.01, 2.0, 0.5, 0.5);

const IntScale<double> Scales::nVoiceScale(15);
const IntScale<double> Scales::nUnisonScale(7);
// With the curve point at position 0.2, the first fifth of the travel covers just 0 to 0.001.
const LogScale<double> Scales::unisonDetuneScale(0.0, 0.3, 0.2, 0.001);

const IntScale<double> Scales::octaveScale(16);
const IntScale<double> Scales::semitoneScale(168);
const IntScale<double> Scales::milliScale(2000);
const IntScale<double> Scales::equalTemperamentScale(119);
const IntScale<double> Scales::pitchA4HzScale(900);

} // namespace Synth
} // namespace Steinberg
