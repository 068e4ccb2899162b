// The portable pieces every instruction-set build calls out of line: the
// parameter table (created, destroyed and copied into EngineParameters here,
// so that no build compiles the table's inline and template code itself, see
// dsp/CMakeLists.txt) and the engine's memory.
#pragma once

#include "engineparameters.hpp"

#include <cstddef>

namespace Steinberg {
namespace Synth {
struct GlobalParameter;
}
} // namespace Steinberg

namespace KelmoraParameterAccess {
Steinberg::Synth::GlobalParameter *create();
void destroy(Steinberg::Synth::GlobalParameter *table);
// Every value the engine reads, in one call.
void read(const Steinberg::Synth::GlobalParameter &table, EngineParameters &out);
} // namespace KelmoraParameterAccess

// Memory for the engine object, in large pages where the system has them.
// Throws std::bad_alloc on failure (from here, not from an instruction-set
// build).
namespace KelmoraLargeMemory {
void *allocate(size_t size);
void release(void *memory);
} // namespace KelmoraLargeMemory
