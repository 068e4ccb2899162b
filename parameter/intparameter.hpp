// Host parameter object for an integer value: a stepped parameter whose text
// and plain value are the number the editor shows, the stored integer plus
// the value's display offset ("octave" -1 for the stored 11, "nVoice" 8 for
// the stored 7), and whose switches read "On" and "Off".
#pragma once

#include "scale.hpp"

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

class IntParameter : public Parameter {
public:
  IntParameter(const TChar *title, ParamID tag, const SomeDSP::IntScale<double> &scale,
               int32 displayOffset, const TChar *units, ParamValue defaultValueNormalized,
               int32 flags, UnitID unitID = kRootUnitId, const TChar *shortTitle = nullptr);

  // "On" or "Off" for a switch, else the shown whole number. Whatever the
  // host passes, the text is that of the value limited to [0, 1].
  void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE;
  // A typed number is a shown value: rounded to the nearest whole number and
  // limited to the range. A switch also takes "On" and "Off". A text that is
  // not a number (or is NaN) is refused.
  bool fromString(const TChar *string, ParamValue &normalized) const SMTG_OVERRIDE;
  // The shown number of a normalized value, and back.
  ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;
  ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;

  OBJ_METHODS(IntParameter, Parameter)

protected:
  const SomeDSP::IntScale<double> *scale;
  int32 displayOffset;
};

} // namespace Vst
} // namespace Steinberg
