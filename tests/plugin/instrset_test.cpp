/*
 * Checks how processor feature bits become an instruction set level from 0 to 10, and which engine
 * build createEngine picks for a level. The table cases start from everything(), a made-up
 * processor with all features, alter some fields and compare the result, so their outcome does not
 * depend on the machine running them. The remaining tests read the real processor and can only
 * check that the answers agree with each other. Engine selection is tested on x86-64 only, where
 * the engine's dynamic type tells its build and canRun states separately what that build needs.
 */
#include "dspcore.hpp"
#include "engineselect.hpp"
#include "instrset.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

using namespace Steinberg::Synth;

namespace {

// The shift is done on an unsigned 1 so that bit(31), used for AVX-512VL, does not run into a sign
// bit.
constexpr uint32_t bit(int n) { return uint32_t(1) << n; }

// A processor with every feature up to level 10.
CpuFeatures everything()
{
  CpuFeatures cpu;
  cpu.maxLeaf = 0xD;
  cpu.leaf1Edx = bit(0) | bit(15) | bit(23) | bit(24) | bit(25) | bit(26);
  cpu.leaf1Ecx = bit(0) | bit(9) | bit(19) | bit(20) | bit(23) | bit(27) | bit(28);
  // xcr0 tells which register states the OS saves, leafDEax which ones the processor supports. 0x7
  // covers x87, SSE and YMM, 0xE0 the three AVX-512 states; the two fields are separate so that a
  // case can take away one side alone.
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
  // Levels build on each other, so one gap caps the result whatever lies above it: without SSE2
  // the level is 1 although the AVX bits are still set. SSE4.2 and POPCNT both give 5 because
  // level 6 needs the two together. With maxLeaf 6 the AVX2 bit stays set but does not count,
  // which gives 7.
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
    // A fresh copy for each case keeps the removals from adding up.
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
// The builds a processor and its system can run, by what each build's code
// needs: AVX's instructions with the YMM state saved by the OS, AVX2's too.
enum class Build { baseline, avx, avx2, avx512 };

bool canRun(Build build, const CpuFeatures &cpu)
{
  // Both state bits must be set, hence the comparison with 0x6: an xcr0 of 0x3 leaves 0x2, which
  // is nonzero but lacks the YMM state.
  const bool avx = (cpu.leaf1Ecx & bit(27)) && (cpu.xcr0 & 0x6) == 0x6 && (cpu.leaf1Ecx & bit(28));
  const bool avx2 = avx && cpu.maxLeaf >= 7 && (cpu.leaf7Ebx & bit(5));
  switch (build) {
  case Build::baseline: return true;
  case Build::avx: return avx;
  case Build::avx2: return avx2;
  case Build::avx512:
    return avx2 && (cpu.leaf7Ebx & bit(16)) && cpu.maxLeaf >= 0xD &&
           (cpu.leafDEax & 0x60) == 0x60 && (cpu.xcr0 & 0xE0) == 0xE0;
  }
  return false;
}

// typeid on a reference to a polymorphic object gives its dynamic type, so one sample engine of
// each build is made to compare with. An engine that matches none of them counts as baseline.
Build buildOf(const DSPInterface &engine)
{
  const std::unique_ptr<DSPInterface> avx512(DspAvx512::createEngine()),
    avx2(DspAvx2::createEngine()), avx(DspAvx::createEngine());
  if (typeid(engine) == typeid(*avx512)) return Build::avx512;
  if (typeid(engine) == typeid(*avx2)) return Build::avx2;
  if (typeid(engine) == typeid(*avx)) return Build::avx;
  return Build::baseline;
}

TEST(EngineSelection, TheFastestBuildThatTheProcessorAndItsSystemRun)
{
  struct Case {
    const char *processor;
    std::function<void(CpuFeatures &)> make; // from everything()
    Build build;
  };
  const Case cases[] = {
    // AVX2 before AVX-512 (see createEngine).
    {"AVX-512 with VL, BW and DQ (Zen 4, Sapphire Rapids)", [](CpuFeatures &) {}, Build::avx2},
    {"AVX-512 whose ZMM state the OS does not save", [](CpuFeatures &c) { c.xcr0 = 0x7; },
     Build::avx2},
    {"AVX-512F without VL, BW and DQ", [](CpuFeatures &c) { c.leaf7Ebx = bit(5) | bit(16); },
     Build::avx2},
    {"AVX2 without AVX-512", [](CpuFeatures &c) { c.leaf7Ebx = bit(5); }, Build::avx2},
    {"AVX without AVX2", [](CpuFeatures &c) { c.leaf7Ebx = 0; }, Build::avx},
    {"AVX2 behind a hypervisor reporting only six leaves", [](CpuFeatures &c) { c.maxLeaf = 6; },
     Build::avx},
    {"AVX hidden by the OS (no OSXSAVE)",
     [](CpuFeatures &c) {
       c.leaf1Ecx &= ~bit(27);
       c.xcr0 = 0;
     },
     Build::baseline},
    {"AVX2 under an OS saving only the SSE state", [](CpuFeatures &c) { c.xcr0 = 0x3; },
     Build::baseline},
    {"SSE4.1 without POPCNT",
     [](CpuFeatures &c) {
       // Assigned rather than masked, so SSE4.2, OSXSAVE and AVX go along with POPCNT and the
       // level is 5.
       c.leaf1Ecx = bit(0) | bit(9) | bit(19);
       c.leaf7Ebx = 0;
       c.xcr0 = 0;
     },
     Build::baseline},
    {"no CPUID leaves", [](CpuFeatures &c) { c.maxLeaf = 0; }, Build::baseline},
  };
  for (const Case &c : cases) {
    CpuFeatures cpu = everything();
    c.make(cpu);
    testing::internal::CaptureStderr();
    const auto engine = createEngine(instrsetLevel(cpu));
    // Capturing ends here, before the first ASSERT, which could leave the test with stderr still
    // redirected. In the baseline cases the message comes with a usable engine, not in place of
    // one.
    const std::string message = testing::internal::GetCapturedStderr();
    ASSERT_NE(engine, nullptr);
    const Build build = buildOf(*engine);
    EXPECT_TRUE(canRun(build, cpu)) << c.processor;
    EXPECT_EQ(build, c.build) << c.processor;
    EXPECT_EQ(message, c.build == Build::baseline
                         ? "\nError: Instruction set AVX or later not supported on this computer\n"
                         : "")
      << c.processor;
  }
}

// The build this processor gets is one it runs.
TEST(EngineSelection, ThisProcessorRunsItsBuild)
{
  // Which build is right depends on the machine, so only its ability to run is checked, against
  // features read apart from the detected level.
  EXPECT_TRUE(canRun(buildOf(*createEngine(instrsetDetect())), readCpuFeatures()));
}
#endif

} // namespace
