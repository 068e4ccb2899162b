/*
 * Builds one value object for each row of the parameter table and passes state and host
 * registration through them. The constructor fills the value vector in table order, and the other
 * methods work on that vector. Rows must therefore stand in id order, since getDefaultNormalized
 * uses the id as an index.
 */
#include "parameter.hpp"
#include "parametertable.hpp"

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg {
namespace Synth {

using LinearValue = FloatValue<SomeDSP::LinearScale<double>>;
using LogValue = FloatValue<SomeDSP::LogScale<double>>;

// The build stops if these flag bits ever differ from the SDK's.
static_assert(canAutomate == Vst::ParameterInfo::kCanAutomate);
static_assert(isBypass == Vst::ParameterInfo::kIsBypass);

namespace {

template<typename Scale> double defaultNormalized(const ParameterRow &row, const Scale &scale)
{
  const RowDefault &d = row.defaultValue;
  // A default given in shown units is mapped back through the scale; otherwise it is already
  // normalized.
  return d.isShown ? scale.reverseMap(d.value) : d.value;
}

std::unique_ptr<ValueInterface> makeValue(const ParameterRow &row)
{
  const RowScale &s = row.scale;
  switch (s.kind) {
  case RowScale::integer: {
    // An integer row's default is the shown number. The subtraction is signed, so a shown -1 with
    // offset -12 becomes 11 before the unsigned cast.
    const auto stored = uint32_t(int64_t(row.defaultValue.value) - row.displayOffset);
    return std::make_unique<IntValue>(stored, *s.intScale, row.name, row.flags, row.displayOffset);
  }
  case RowScale::log:
    return std::make_unique<LogValue>(defaultNormalized(row, *s.logScale), *s.logScale, row.name,
                                      row.flags);
  // Leaves the switch for the return below, so the function returns a value on this path as well.
  case RowScale::linear: break;
  }
  return std::make_unique<LinearValue>(defaultNormalized(row, *s.linearScale), *s.linearScale,
                                       row.name, row.flags);
}

} // namespace

GlobalParameter::GlobalParameter()
{
  value.reserve(ParameterID::ID_ENUM_LENGTH);
  for (const ParameterRow &row : parameterTable) {
    value.push_back(makeValue(row));
    value.back()->setId(row.id);
  }
}

double GlobalParameter::getDefaultNormalized(int32_t id)
{
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (id < 0 || size_t(id) >= value.size()) return 0.0;
  return value[id]->getDefaultNormalized();
}

tresult GlobalParameter::setState(IBStream *stream)
{
  IBStreamer streamer(stream, kLittleEndian);
  // Reads in the order getState writes, so reordering rows changes the state layout. On a failure,
  // the entries before it have already been read.
  for (auto &entry : value)
    if (entry->readValue(streamer) != kResultOk) return kResultFalse;
  return kResultOk;
}

tresult GlobalParameter::getState(IBStream *stream)
{
  IBStreamer streamer(stream, kLittleEndian);
  for (auto &entry : value)
    if (entry->writeValue(streamer) != kResultOk) return kResultFalse;
  return kResultOk;
}

tresult GlobalParameter::addParameter(Vst::ParameterContainer &parameters)
{
  for (auto &entry : value)
    if (entry->addParameter(parameters) != kResultOk) return kResultFalse;
  return kResultOk;
}

} // namespace Synth
} // namespace Steinberg
