// The processor's instruction-set level, 0..10, from cpuid and XCR0.
#pragma once

#include <cstdint>

namespace Steinberg {
namespace Synth {

constexpr int instrsetAVX = 7;
constexpr int instrsetAVX2 = 8;
constexpr int instrsetAVX512 = 9;

// What the level depends on, read once from the processor.
struct CpuFeatures {
  uint32_t maxLeaf = 0; // leaf 0 EAX
  uint32_t leaf1Ecx = 0;
  uint32_t leaf1Edx = 0;
  uint64_t xcr0 = 0;     // 0 unless the OS has enabled XSAVE (leaf 1 ECX bit 27)
  uint32_t leaf7Ebx = 0; // 0 when maxLeaf < 7
  uint32_t leafDEax = 0; // 0 when maxLeaf < 0xD
};

// The highest level whose requirements, and those of every level below, are met.
int instrsetLevel(const CpuFeatures &cpu);

CpuFeatures readCpuFeatures();

// Computed on the first call and kept for the life of the module.
int instrsetDetect();

} // namespace Synth
} // namespace Steinberg
