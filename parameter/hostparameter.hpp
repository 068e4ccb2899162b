// Host parameter object for a continuous value: shows and parses the value
// in its own unit through the value's scale.
#pragma once

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

template<typename Scale> class ScaledParameter : public Parameter {
public:
  ScaledParameter(const TChar *title, ParamID tag, const Scale &scale, const TChar *units = nullptr,
                  ParamValue defaultValueNormalized = 0., int32 stepCount = 0,
                  int32 flags = ParameterInfo::kCanAutomate, UnitID unitID = kRootUnitId,
                  const TChar *shortTitle = nullptr);

  void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE;
  bool fromString(const TChar *string, ParamValue &normalized) const SMTG_OVERRIDE;
  ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;
  ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;

  OBJ_METHODS(ScaledParameter, Parameter)

protected:
  const Scale *scale;
};

// Hands a new parameter (its one reference) to the container, which keeps it.
// The container may throw, without memory, before it takes the parameter or
// after, when it has given it back; either way the parameter is freed, not
// leaked, and the exception goes on.
bool addToContainer(ParameterContainer &parameters, Parameter *parameter);

} // namespace Vst
} // namespace Steinberg
