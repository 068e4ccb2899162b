#include "engineselect.hpp"
#include "dspcore.hpp"
#include "instrset.hpp"

#include <cstdio>

namespace Steinberg {
namespace Synth {

std::unique_ptr<DSPInterface> createEngine(int instrsetLevel)
{
#if defined(__x86_64__) || defined(__i386__)
  // Every build renders the same samples, so the choice follows speed alone.
  // AVX2 before AVX-512: the AVX-512 build computes sixteen voices at once,
  // half of them idle at the default eight voices, and where 512-bit
  // operations run as two 256-bit halves (AMD's Zen 4, measured) it is slower
  // even with all sixteen sounding. The AVX-512 build stays for a processor
  // measured faster with it.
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
