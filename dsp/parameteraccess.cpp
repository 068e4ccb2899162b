#include "parameteraccess.hpp"

#include "parameter.hpp"

#include <cstdlib>
#if defined(_WIN32)
  #include <malloc.h>
#endif
#include <new>
#if defined(__linux__)
  #include <sys/mman.h>
#endif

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

namespace KelmoraLargeMemory {
void *allocate(size_t size)
{
  constexpr size_t largePage = size_t(2) << 20;
  const size_t rounded = (size + largePage - 1) / largePage * largePage;
#if defined(_WIN32)
  void *memory = _aligned_malloc(rounded, largePage);
#else
  void *memory = std::aligned_alloc(largePage, rounded);
#endif
  if (!memory) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}
void release(void *memory)
{
#if defined(_WIN32)
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}
} // namespace KelmoraLargeMemory
