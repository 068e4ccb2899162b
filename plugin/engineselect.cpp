#include "engineselect.hpp"
#include "dspcore.hpp"
#include "instrset.hpp"

#include <cstdio>

namespace Steinberg {
namespace Synth {

std::unique_ptr<DSPInterface> createEngine(int instrsetLevel)
{
#if defined(__x86_64__) || defined(__i386__)
  if (instrsetLevel >= instrsetAVX512) return std::unique_ptr<DSPInterface>(DspAvx512::createEngine());
  if (instrsetLevel >= instrsetAVX2) return std::unique_ptr<DSPInterface>(DspAvx2::createEngine());
  if (instrsetLevel >= instrsetAVX) return std::unique_ptr<DSPInterface>(DspAvx::createEngine());
  std::fputs("\nError: Instruction set AVX or later not supported on this computer\n", stderr);
#else
  (void)instrsetLevel;
#endif
  return std::unique_ptr<DSPInterface>(DspBaseline::createEngine());
}

} // namespace Synth
} // namespace Steinberg
