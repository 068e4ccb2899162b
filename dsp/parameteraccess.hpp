// Out-of-line access to the parameter table for the instruction-set builds.
// Those builds must not instantiate the table's inline and template code
// themselves (see dsp/CMakeLists.txt), so they reach it only through here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Steinberg {
namespace Synth {
struct GlobalParameter;
}
} // namespace Steinberg

namespace KelmoraParameterAccess {
Steinberg::Synth::GlobalParameter *create();
void destroy(Steinberg::Synth::GlobalParameter *table);
double getFloat(const Steinberg::Synth::GlobalParameter &table, uint32_t id);
uint32_t getInt(const Steinberg::Synth::GlobalParameter &table, uint32_t id);
} // namespace KelmoraParameterAccess

// Memory for the engine object, in large pages where the system has them.
// Throws std::bad_alloc on failure (from here, not from an instruction-set
// build).
namespace KelmoraLargeMemory {
void *allocate(size_t size);
void release(void *memory);
} // namespace KelmoraLargeMemory
