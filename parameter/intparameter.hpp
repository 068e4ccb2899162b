// Host parameter object for an integer value: a stepped parameter whose
// plain value is its normalized value, as the SDK's plain parameter shows
// and parses it, but limited to [0, 1] whatever the host passes.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

class IntParameter : public Parameter {
public:
  IntParameter(
    const TChar *title,
    ParamID tag,
    const TChar *units,
    ParamValue defaultValueNormalized,
    int32 stepCount,
    int32 flags,
    UnitID unitID = kRootUnitId,
    const TChar *shortTitle = nullptr);

  // "On" or "Off" for one step, else the normalized value with precision
  // digits after the point.
  void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE;
  // The typed number is the normalized value, limited to [0, 1]; a text that
  // is not a number (or is NaN) is refused.
  bool fromString(const TChar *string, ParamValue &normalized) const SMTG_OVERRIDE;
  ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;
  ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;

  OBJ_METHODS(IntParameter, Parameter)
};

} // namespace Vst
} // namespace Steinberg
