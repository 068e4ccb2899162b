#include "parameteraccess.hpp"

#include "parameter.hpp"

namespace KelmoraParameterAccess {
Steinberg::Synth::GlobalParameter *create() { return new Steinberg::Synth::GlobalParameter(); }
void destroy(Steinberg::Synth::GlobalParameter *table) { delete table; }
double getFloat(const Steinberg::Synth::GlobalParameter &table, uint32_t id)
{
  return table.value[id]->getFloat();
}
uint32_t getInt(const Steinberg::Synth::GlobalParameter &table, uint32_t id)
{
  return table.value[id]->getInt();
}
} // namespace KelmoraParameterAccess
