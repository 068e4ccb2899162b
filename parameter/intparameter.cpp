#include "intparameter.hpp"
#include "hosttext.hpp"
#include "value.hpp"

#include "pluginterfaces/base/ustring.h"

#include <cmath>

namespace Steinberg {
namespace Vst {

IntParameter::IntParameter(
  const TChar *title,
  ParamID tag,
  const TChar *units,
  ParamValue defaultValueNormalized,
  int32 stepCount,
  int32 flags,
  UnitID unitID,
  const TChar *shortTitle)
  : Parameter(title, tag, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle)
{
}

void IntParameter::toString(ParamValue normalized, String128 string) const
{
  // Limited first: the SDK's printing writes past the host's string for
  // values whose text is longer than it.
  const ParamValue value = clampNormalized(normalized);
  if (info.stepCount == 1) {
    UString(string, 128).assign(value > 0.5 ? STR16("On") : STR16("Off"));
    return;
  }
  printNumber(value, precision, string);
}

bool IntParameter::fromString(const TChar *string, ParamValue &normalized) const
{
  double value = 0.0;
  if (!scanNumber(string, value) || std::isnan(value)) return false;
  normalized = clampNormalized(value);
  return true;
}

ParamValue IntParameter::toPlain(ParamValue normalized) const { return clampNormalized(normalized); }

ParamValue IntParameter::toNormalized(ParamValue plain) const { return clampNormalized(plain); }

} // namespace Vst
} // namespace Steinberg
