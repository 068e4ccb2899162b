// The portable pieces behind parameteraccess.hpp.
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

namespace ID = Steinberg::Synth::ParameterID;
// read() loops up to the engine's own counts while indexing the table's ids, so a mismatch would
// skip entries or run on into the ids of other parameters.
static_assert(engineCombCount == ID::nComb && engineStringCount == ID::nString);

// The caller owns the table and gives it back through destroy().
Steinberg::Synth::GlobalParameter *create() { return new Steinberg::Synth::GlobalParameter(); }
void destroy(Steinberg::Synth::GlobalParameter *table) { delete table; }

// Copies the values as they stand at the call; a later change in the table reaches p only with the
// next call.
void read(const Steinberg::Synth::GlobalParameter &table, EngineParameters &p)
{
  // The id indexes the table unchecked.
  auto real = [&](uint32_t id) { return table.value[id]->getFloat(); };
  auto integer = [&](uint32_t id) { return table.value[id]->getInt(); };

  p.gain = real(ID::gain);
  p.boost = real(ID::boost);
  p.lowpassCutoff = real(ID::lowpassCutoff);
  p.highpassCutoff = real(ID::highpassCutoff);
  p.exciterGain = real(ID::exciterGain);
  p.propagation = real(ID::propagation);
  p.lowpassA = real(ID::lowpassA);
  p.lowpassD = real(ID::lowpassD);
  p.lowpassS = real(ID::lowpassS);
  p.lowpassR = real(ID::lowpassR);
  p.exciterAttack = real(ID::exciterAttack);
  p.exciterDecay = real(ID::exciterDecay);
  p.exciterNoiseMix = real(ID::exciterNoiseMix);
  p.exciterLowpassCutoff = real(ID::exciterLowpassCutoff);
  // Relies on consecutive ids: comb 2 is read from combTime0 + 2.
  for (uint32_t c = 0; c < engineCombCount; ++c) p.combTime[c] = real(ID::combTime0 + c);
  p.randomComb = real(ID::randomComb);
  for (uint32_t s = 0; s < engineStringCount; ++s) p.frequency[s] = real(ID::frequency0 + s);
  p.randomFrequency = real(ID::randomFrequency);
  p.distance = real(ID::distance);
  p.connection = integer(ID::connection);
  p.compressor = integer(ID::compressor);
  p.compressorTime = real(ID::compressorTime);
  p.compressorThreshold = real(ID::compressorThreshold);
  p.seedNoise = integer(ID::seedNoise);
  p.seedComb = integer(ID::seedComb);
  p.seedString = integer(ID::seedString);
  p.seedUnison = integer(ID::seedUnison);
  p.retriggerNoise = integer(ID::retriggerNoise);
  p.retriggerComb = integer(ID::retriggerComb);
  p.retriggerString = integer(ID::retriggerString);
  p.retriggerUnison = integer(ID::retriggerUnison);
  p.nVoice = integer(ID::nVoice);
  p.nUnison = integer(ID::nUnison);
  p.unisonDetune = real(ID::unisonDetune);
  p.unisonSpread = real(ID::unisonSpread);
  p.unisonGainRandom = real(ID::unisonGainRandom);
  p.unisonDetuneRandom = integer(ID::unisonDetuneRandom);
  p.octave = integer(ID::octave);
  p.semitone = integer(ID::semitone);
  p.milli = integer(ID::milli);
  p.equalTemperament = integer(ID::equalTemperament);
  p.pitchA4Hz = integer(ID::pitchA4Hz);
}

} // namespace KelmoraParameterAccess

namespace KelmoraLargeMemory {
void *allocate(size_t size)
{
  // 2 MiB, 2097152 bytes, used both as the alignment and as the unit of size.
  constexpr size_t largePage = size_t(2) << 20;
  // Rounds up to whole large pages, as aligned_alloc wants a multiple of the alignment: 3000000
  // bytes become 2 pages, 4194304 bytes.
  const size_t rounded = (size + largePage - 1) / largePage * largePage;
#if defined(_WIN32)
  // Takes the size first, the reverse of aligned_alloc below.
  void *memory = _aligned_malloc(rounded, largePage);
#else
  void *memory = std::aligned_alloc(largePage, rounded);
#endif
  // Both allocators report failure as null, so one check serves them.
  if (!memory) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint, so its result is ignored: the memory works with ordinary pages too. It comes
  // before the first write, so that pages can be large from their first touch.
  madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}
// Frees the raw memory only; an object built in it must be destroyed beforehand. Null does
// nothing.
void release(void *memory)
{
#if defined(_WIN32)
  // Memory from _aligned_malloc must not go to free.
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}
} // namespace KelmoraLargeMemory
