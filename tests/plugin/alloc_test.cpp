// Counts heap allocations made inside process: notes with several voices,
// automation of every parameter, bypass, transport and restored states.
#include "plugprocessor.hpp"
#include "hostdata.hpp"
#include "processortest.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  #define KELMORA_SANITIZER_HOOKS 1
#elif defined(__has_feature)
  #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    #define KELMORA_SANITIZER_HOOKS 1
  #endif
#endif

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void noteAllocation()
{
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#ifdef KELMORA_SANITIZER_HOOKS
// The sanitizer owns malloc and operator new; it reports every allocation to
// these hooks. (Declared here: GCC installs no sanitizer headers.)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void *));
namespace {
void mallocHook(const volatile void *, size_t) { noteAllocation(); }
void freeHook(const volatile void *) {}
[[maybe_unused]] const int hooksInstalled =
  __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
void *operator new(size_t size)
{
  noteAllocation();
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

struct Counted {
  Counted() { counting = true; }
  ~Counted() { counting = false; }
};

TEST(RealTime, ProcessDoesNotAllocate)
{
  // The production processor, with the engine chosen for this machine.
  IPtr<Synth::PlugProcessor> processor = owned(new Synth::PlugProcessor);
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);
  auto setup = setupAt(48000.0);
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);

  const auto states = {
    stateBlock([](Synth::GlobalParameter &t) { t.value[PID::nUnison]->setFromInt(3); }),
    stateBlock([](Synth::GlobalParameter &t) { t.value[PID::nVoice]->setFromInt(15); }),
  };
  Block block(1024);
  block.playing(false);

  // One deterministic pattern: chords of up to six notes, unison, voice
  // stealing, note-offs by id and by pitch, the sustain pedal holding and
  // releasing them, every parameter automated in turn, bypass on and off,
  // transport starts and stops.
  auto fillBlock = [&](int n) {
    block.changes.clear();
    block.events.clear();
    const int32 frames = 32 + (n * 97) % 480;
    for (int k = 0; k < 6; ++k) {
      const int16 pitch = int16(36 + (n * 7 + k * 5) % 60);
      if (n % 3 == 0)
        block.events.noteOn((k * 13) % frames, n % 2 ? -1 : n * 8 + k, pitch, 0.2f + 0.1f * k);
      if (n % 3 == 2) block.events.noteOff((k * 11) % frames, n % 2 ? -1 : (n - 2) * 8 + k, pitch);
    }
    for (int k = 0; k < 4; ++k) {
      const ParamID id = ParamID((n * 4 + k) % PID::ID_ENUM_LENGTH);
      if (id == PID::bypass) continue;
      block.changes.add(id, {0.1, ((n + k) % 11) / 10.0});
    }
    block.changes.add(PID::nUnison, {(n % 8) / 8.0});
    if (n % 50 == 10) block.changes.add(PID::bypass, {1.0});
    if (n % 50 == 30) block.changes.add(PID::bypass, {0.0});
    if (n % 40 == 0) block.playing(n % 80 == 0);
    if (n % 7 == 1) block.changes.add(Synth::ParameterID::sustainPedal, {1.0});
    if (n % 7 == 5) block.changes.add(Synth::ParameterID::sustainPedal, {1.0, 0.0});
    return frames;
  };

  auto runBlocks = [&](int from, int to, long &allocated) {
    for (int n = from; n < to; ++n) {
      const int32 frames = fillBlock(n);
      if (n % 100 == 50) {
        // The control thread's part, outside the count.
        StreamOf stream(*(states.begin() + (n / 100) % 2));
        processor->setState(&stream);
      }
      allocations = 0;
      {
        Counted counted;
        ASSERT_EQ(processor->process(block.prepare(frames)), kResultOk);
      }
      allocated += allocations.load();
    }
  };

  // A first pass lets queues that grow on demand reach their working size.
  long warmUp = 0;
  runBlocks(0, 400, warmUp);

  long allocated = 0;
  runBlocks(400, 4400, allocated);
  EXPECT_EQ(allocated, 0) << "allocations inside process";

  // The counter itself works.
  {
    Counted counted;
    allocations = 0;
    auto probe = std::make_unique<std::vector<int>>(100);
    EXPECT_GE(allocations.load(), 2);
  }

  processor->setActive(false);
  processor->terminate();
}

} // namespace
