#include "hostparameter.hpp"
#include "scale.hpp"

#include "pluginterfaces/base/ustring.h"

#include <cstdio>
#include <string>

namespace Steinberg {
namespace Vst {

template<typename Scale>
ScaledParameter<Scale>::ScaledParameter(
  const TChar *title,
  ParamID tag,
  const Scale &scale,
  const TChar *units,
  ParamValue defaultValueNormalized,
  int32 stepCount,
  int32 flags,
  UnitID unitID,
  const TChar *shortTitle)
  : Parameter(title, tag, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle)
  , scale(&scale)
{
  precision = 16;
}

template<typename Scale>
void ScaledParameter<Scale>::toString(ParamValue normalized, String128 string) const
{
  char text[128];
  std::snprintf(text, sizeof(text), "%.*lf", int(precision), toPlain(normalized));
  UString(string, 128).fromAscii(text);
}

template<typename Scale>
bool ScaledParameter<Scale>::fromString(const TChar *string, ParamValue &normalized) const
{
  if (string == nullptr) return false;
  // The host's UTF-16 text is narrowed to ASCII for the C conversion; any
  // character outside ASCII ends the number.
  std::string text;
  for (const TChar *c = string; *c != 0; ++c) text.push_back(*c < 128 ? char(*c) : '\x7f');

  double plain = 0.0;
  // A text that holds no number (empty, or not starting with one) is refused
  // and leaves the host's value as it was.
  if (std::sscanf(text.c_str(), "%lf", &plain) != 1) return false;
  normalized = toNormalized(plain);
  return true;
}

template<typename Scale>
ParamValue ScaledParameter<Scale>::toPlain(ParamValue normalized) const
{
  return scale->map(normalized);
}

template<typename Scale>
ParamValue ScaledParameter<Scale>::toNormalized(ParamValue plain) const
{
  return scale->reverseMap(plain);
}

template class ScaledParameter<SomeDSP::LinearScale<double>>;
template class ScaledParameter<SomeDSP::LogScale<double>>;

} // namespace Vst
} // namespace Steinberg
