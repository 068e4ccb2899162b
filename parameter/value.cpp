/*
 * Implements the integer value, and host registration for both kinds of value. Whatever the
 * source, a position, a number or a saved state, IntValue limits it to 0..max before it reaches
 * raw. addParameter passes on the id and unit as they stand, so both must be set before it is
 * called.
 */
#include "value.hpp"
#include "hostparameter.hpp"
#include "intparameter.hpp"

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <cmath>

namespace Steinberg {

namespace {

struct WideName {
  explicit WideName(const std::string &name) { UString(text, 128).fromAscii(name.c_str()); }
  Vst::String128 text{};
};

} // namespace

template<typename Scale>
tresult FloatValue<Scale>::addParameter(Vst::ParameterContainer &parameters)
{
  WideName title(name);
  WideName units(unit);
  auto parameter = new Vst::ScaledParameter<Scale>(
    title.text, id, scale, units.text, defaultNormalized, 0, flags, Vst::kRootUnitId, nullptr);
  parameter->setNormalized(defaultNormalized);
  return Vst::addToContainer(parameters, parameter) ? kResultOk : kResultFalse;
}

// The body of addParameter is visible here alone, so a FloatValue over another scale type needs
// its own line.
template struct FloatValue<SomeDSP::LinearScale<double>>;
template struct FloatValue<SomeDSP::LogScale<double>>;

// defaultRaw must lie in 0..max. A default of 8 on a 0..15 scale becomes position 8/15 = 0.533,
// which maps back to 8.
IntValue::IntValue(uint32_t defaultRaw, const SomeDSP::IntScale<double> &scale, const char *name,
                   int32_t flags, int32_t displayOffset)
  : scale(scale),
    defaultNormalized(double(defaultRaw) / scale.getMax()),
    raw(defaultRaw <= uint32_t(scale.getMax()) ? defaultRaw : 0),
    name(name),
    flags(flags),
    displayOffset(displayOffset)
{
}

void IntValue::setFromInt(uint32_t value)
{
  uint32_t max = uint32_t(scale.getMax());
  raw = value < max ? value : max;
}

void IntValue::setFromFloat(double value)
{
  // Truncation toward zero to 64 bits, as the processor's conversion does:
  // anything outside that range (or not a number) becomes the integer
  // indefinite value, whose low 32 bits are 0.
  int64_t whole = INT64_MIN;
  // The limits are -2^63 and 2^63; casting a double beyond them is undefined behaviour.
  if (value > -9.2233720368547758e18 && value < 9.2233720368547758e18)
    whole = static_cast<int64_t>(value);
  // Keeps the low 32 bits, then limits: -1.0 becomes 4294967295 and ends at max, while
  // 4294967299.0 wraps to 3.
  setFromInt(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

void IntValue::setFromNormalized(double value) { raw = scale.map(clampNormalized(value)); }

tresult IntValue::readValue(IBStreamer &streamer)
{
  uint32 value;
  // A failed read returns before raw is touched, so the previous value stays.
  if (!streamer.readInt32u(value)) return kResultFalse;
  setFromInt(value);
  return kResultOk;
}

tresult IntValue::writeValue(IBStreamer &streamer)
{
  return streamer.writeInt32u(raw) ? kResultOk : kResultFalse;
}

tresult IntValue::addParameter(Vst::ParameterContainer &parameters)
{
  WideName title(name);
  WideName units(unit);
  auto parameter = new Vst::IntParameter(title.text, id, scale, displayOffset, units.text,
                                         defaultNormalized, flags);
  return Vst::addToContainer(parameters, parameter) ? kResultOk : kResultFalse;
}

} // namespace Steinberg
