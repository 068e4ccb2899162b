#include "instrset.hpp"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
  #include <cpuid.h>
  #include <immintrin.h>
#endif

namespace Steinberg {
namespace Synth {

namespace {

constexpr bool hasBits(uint64_t word, uint64_t mask) { return (word & mask) == mask; }
constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("xsave"))) uint64_t readXcr0() { return _xgetbv(0); }
#endif

} // namespace

int instrsetLevel(const CpuFeatures &cpu)
{
  if (cpu.maxLeaf == 0) return 0;
  if (!hasBits(cpu.leaf1Edx, bit(0) | bit(15) | bit(23) | bit(24) | bit(25))) return 0;
  if (!hasBits(cpu.leaf1Edx, bit(26))) return 1;
  if (!hasBits(cpu.leaf1Ecx, bit(0))) return 2;
  if (!hasBits(cpu.leaf1Ecx, bit(9))) return 3;
  if (!hasBits(cpu.leaf1Ecx, bit(19))) return 4;
  if (!hasBits(cpu.leaf1Ecx, bit(23) | bit(20))) return 5;
  // AVX needs the OS to save the YMM state as well as the instruction itself.
  if (!hasBits(cpu.leaf1Ecx, bit(27)) || !hasBits(cpu.xcr0, 0x6) || !hasBits(cpu.leaf1Ecx, bit(28)))
    return 6;
  if (cpu.maxLeaf < 7 || !hasBits(cpu.leaf7Ebx, bit(5))) return 7;
  // AVX-512 needs the OS to save the opmask and the full ZMM registers
  // (XCR0 bits 5 to 7), not only the processor to support saving them.
  constexpr uint64_t avx512State = 0xE0;
  if (!hasBits(cpu.leaf7Ebx, bit(16)) || cpu.maxLeaf < 0xD || !hasBits(cpu.leafDEax, 0x60) ||
      !hasBits(cpu.xcr0, avx512State))
    return 8;
  if (!hasBits(cpu.leaf7Ebx, bit(31) | bit(30) | bit(17))) return 9;
  return 10;
}

CpuFeatures readCpuFeatures()
{
  CpuFeatures cpu;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid_count(0, 0, &eax, &ebx, &ecx, &edx)) return cpu;
  cpu.maxLeaf = eax;
  if (cpu.maxLeaf < 1) return cpu;

  __get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx);
  cpu.leaf1Ecx = ecx;
  cpu.leaf1Edx = edx;
  if (hasBits(ecx, bit(27))) cpu.xcr0 = readXcr0();

  if (cpu.maxLeaf >= 7) {
    __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx);
    cpu.leaf7Ebx = ebx;
  }
  if (cpu.maxLeaf >= 0xD) {
    __get_cpuid_count(0xD, 0, &eax, &ebx, &ecx, &edx);
    cpu.leafDEax = eax;
  }
#endif
  return cpu;
}

int instrsetDetect()
{
  // Processors may be created on several threads; every thread computes the
  // same level, so a relaxed atomic is enough.
  static std::atomic<int> level{-1};
  int known = level.load(std::memory_order_relaxed);
  if (known >= 0) return known;
  known = instrsetLevel(readCpuFeatures());
  level.store(known, std::memory_order_relaxed);
  return known;
}

} // namespace Synth
} // namespace Steinberg
