// The instrument's parameter values: 74 in id order, one for each row of
// parametertable.hpp, and the state block (their concatenation, 516 bytes,
// little-endian, no header).
#pragma once

#include "parameterid.hpp"
#include "scales.hpp"
#include "value.hpp"

#include <memory>
#include <vector>

struct ParameterInterface {
  virtual ~ParameterInterface() = default;
  virtual double getDefaultNormalized(int32_t id) = 0;
};

namespace Steinberg {
namespace Synth {

constexpr size_t stateSize = 516;

struct GlobalParameter : public ParameterInterface {
  std::vector<std::unique_ptr<ValueInterface>> value;

  GlobalParameter();

  double getDefaultNormalized(int32_t id) override;

  // Stops at the first value that fails; values before it stay written/applied.
  tresult setState(IBStream *stream);
  tresult getState(IBStream *stream);
  tresult addParameter(Vst::ParameterContainer &parameters);
};

} // namespace Synth
} // namespace Steinberg
