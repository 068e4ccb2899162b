#include "dspcore.hpp"
#include "engineselect.hpp"
#include "instrset.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

using namespace Steinberg::Synth;

namespace {

constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

// A processor with every feature up to level 10.
CpuFeatures everything()
{
  CpuFeatures cpu;
  cpu.maxLeaf = 0xD;
  cpu.leaf1Edx = bit(0) | bit(15) | bit(23) | bit(24) | bit(25) | bit(26);
  cpu.leaf1Ecx = bit(0) | bit(9) | bit(19) | bit(20) | bit(23) | bit(27) | bit(28);
  cpu.xcr0 = 0x7 | 0xE0;
  cpu.leaf7Ebx = bit(5) | bit(16) | bit(17) | bit(30) | bit(31);
  cpu.leafDEax = 0x7 | 0xE0;
  return cpu;
}

TEST(Instrset, LevelIsTheFirstMissingRequirement)
{
  struct Case {
    const char *without;
    std::function<void(CpuFeatures &)> remove;
    int level;
  };
  const Case cases[] = {
    {"nothing", [](CpuFeatures &) {}, 10},
    {"further leaves", [](CpuFeatures &c) { c.maxLeaf = 0; }, 0},
    {"FPU", [](CpuFeatures &c) { c.leaf1Edx &= ~bit(0); }, 0},
    {"CMOV", [](CpuFeatures &c) { c.leaf1Edx &= ~bit(15); }, 0},
    {"SSE", [](CpuFeatures &c) { c.leaf1Edx &= ~bit(25); }, 0},
    {"SSE2", [](CpuFeatures &c) { c.leaf1Edx &= ~bit(26); }, 1},
    {"SSE3", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(0); }, 2},
    {"SSSE3", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(9); }, 3},
    {"SSE4.1", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(19); }, 4},
    {"SSE4.2", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(20); }, 5},
    {"POPCNT", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(23); }, 5},
    {"OSXSAVE", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(27); }, 6},
    {"YMM state saved by the OS", [](CpuFeatures &c) { c.xcr0 = 0x3; }, 6},
    {"SSE state saved by the OS", [](CpuFeatures &c) { c.xcr0 = 0x5; }, 6},
    {"AVX", [](CpuFeatures &c) { c.leaf1Ecx &= ~bit(28); }, 6},
    {"leaf 7", [](CpuFeatures &c) { c.maxLeaf = 6; }, 7},
    {"AVX2", [](CpuFeatures &c) { c.leaf7Ebx &= ~bit(5); }, 7},
    {"AVX-512F", [](CpuFeatures &c) { c.leaf7Ebx &= ~bit(16); }, 8},
    {"leaf 0xD", [](CpuFeatures &c) { c.maxLeaf = 7; }, 8},
    {"AVX-512 state", [](CpuFeatures &c) { c.leafDEax &= ~0x40u; }, 8},
    {"opmask state saved by the OS", [](CpuFeatures &c) { c.xcr0 &= ~uint64_t(0x20); }, 8},
    {"upper ZMM halves saved by the OS", [](CpuFeatures &c) { c.xcr0 &= ~uint64_t(0x40); }, 8},
    {"ZMM16-31 saved by the OS", [](CpuFeatures &c) { c.xcr0 &= ~uint64_t(0x80); }, 8},
    {"AVX-512VL", [](CpuFeatures &c) { c.leaf7Ebx &= ~bit(31); }, 9},
    {"AVX-512BW", [](CpuFeatures &c) { c.leaf7Ebx &= ~bit(30); }, 9},
    {"AVX-512DQ", [](CpuFeatures &c) { c.leaf7Ebx &= ~bit(17); }, 9},
  };
  for (const Case &c : cases) {
    CpuFeatures cpu = everything();
    c.remove(cpu);
    EXPECT_EQ(instrsetLevel(cpu), c.level) << "without " << c.without;
  }
}

TEST(Instrset, DetectionIsStableAndMatchesTheFeaturesRead)
{
  const int level = instrsetDetect();
  EXPECT_GE(level, 0);
  EXPECT_LE(level, 10);
  EXPECT_EQ(instrsetDetect(), level);
  EXPECT_EQ(instrsetLevel(readCpuFeatures()), level);
}

#if defined(__x86_64__)
TEST(EngineSelection, BuildFollowsTheLevelAndOlderProcessorsGetTheBaseline)
{
  // Each build's engine is a type of its own; compare with one made directly.
  struct Case {
    int level;
    DSPInterface *(*build)();
    bool message;
  };
  const Case cases[] = {
    {10, DspAvx512::createEngine, false},
    {9, DspAvx512::createEngine, false},
    {8, DspAvx2::createEngine, false},
    {7, DspAvx::createEngine, false},
    {6, DspBaseline::createEngine, true},
    {0, DspBaseline::createEngine, true},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    auto engine = createEngine(c.level);
    const std::string message = testing::internal::GetCapturedStderr();
    ASSERT_NE(engine, nullptr);
    const std::unique_ptr<DSPInterface> expected(c.build());
    EXPECT_EQ(typeid(*engine), typeid(*expected)) << c.level;
    EXPECT_EQ(message,
      c.message ? "\nError: Instruction set AVX or later not supported on this computer\n" : "")
      << c.level;
  }
}
#endif

} // namespace
