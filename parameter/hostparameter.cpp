#include "hostparameter.hpp"
#include "hosttext.hpp"
#include "scale.hpp"
#include "value.hpp"

#include <cmath>

namespace Steinberg {
namespace Vst {

template<typename Scale>
ScaledParameter<Scale>::ScaledParameter(const TChar *title, ParamID tag, const Scale &scale,
                                        const TChar *units, ParamValue defaultValueNormalized,
                                        int32 stepCount, int32 flags, UnitID unitID,
                                        const TChar *shortTitle)
  : Parameter(title, tag, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle),
    scale(&scale)
{
  precision = 16;
}

template<typename Scale>
void ScaledParameter<Scale>::toString(ParamValue normalized, String128 string) const
{
  printNumber(toPlain(clampNormalized(normalized)), precision, string);
}

template<typename Scale>
bool ScaledParameter<Scale>::fromString(const TChar *string, ParamValue &normalized) const
{
  // A text that holds no number (empty, or not starting with one) or NaN is
  // refused and leaves the host's value as it was. Infinities and numbers
  // beyond the range are limited by the scale.
  double plain = 0.0;
  if (!scanNumber(string, plain) || std::isnan(plain)) return false;
  normalized = toNormalized(plain);
  return true;
}

template<typename Scale> ParamValue ScaledParameter<Scale>::toPlain(ParamValue normalized) const
{
  return scale->map(normalized);
}

template<typename Scale> ParamValue ScaledParameter<Scale>::toNormalized(ParamValue plain) const
{
  return scale->reverseMap(plain);
}

bool addToContainer(ParameterContainer &parameters, Parameter *parameter)
{
  IPtr<Parameter> ours = owned(parameter);
  parameter->addRef(); // the container's
  try {
    if (parameters.addParameter(parameter) != nullptr) return true;
  } catch (...) {
    // Given back, it holds only ours; never taken, the container's too.
    if (parameter->getRefCount() > 1) parameter->release();
    throw;
  }
  parameter->release();
  return false;
}

template class ScaledParameter<SomeDSP::LinearScale<double>>;
template class ScaledParameter<SomeDSP::LogScale<double>>;

} // namespace Vst
} // namespace Steinberg
