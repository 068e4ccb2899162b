// Built with ThreadSanitizer in CI: the control thread restores and saves the
// state while the audio thread processes blocks.
#include "engineselect.hpp"
#include "hostvaluemessage.hpp"
#include "instrset.hpp"
#include "processortest.hpp"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
using Steinberg::Synth::GlobalParameter;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

// Two states that differ in every value but "gain" (which the audio thread
// automates), so that a mix of the two is visible.
std::vector<uint8_t> patternState(uint32_t seed, double normalized)
{
  return stateBlock([&](GlobalParameter &t) {
    for (auto &v : t.value) {
      if (v->getId() == PID::gain) continue;
      v->setFromNormalized(normalized);
    }
    t.value[PID::seedNoise]->setFromInt(seed);
    t.value[PID::seedComb]->setFromInt(seed + 1);
    t.value[PID::bypass]->setFromInt(0);
  });
}

bool sameExceptGain(const std::vector<double> &a, const std::vector<double> &b)
{
  for (size_t i = 0; i < a.size(); ++i)
    if (i != PID::gain && std::abs(a[i] - b[i]) > 1e-12) return false;
  return true;
}

TEST(StateExchange, SaveAndRestoreWhileProcessing)
{
  auto processor = owned(new TestProcessor(Synth::createEngine(Synth::instrsetDetect()).release()));
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);
  auto setup = setupAt(48000.0);
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);

  const auto stateA = patternState(1000, 0.25);
  const auto stateB = patternState(2000, 0.75);
  const auto valuesA = decodeState(stateA), valuesB = decodeState(stateB);
  const auto valuesDefault = decodeState(defaultState());

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    Block block(256);
    int n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      block.changes.clear();
      block.events.clear();
      block.changes.add(PID::gain, {(n % 100) / 100.0});
      if (n % 8 == 0) block.events.noteOn(0, -1, int16(48 + n % 24), 0.8f);
      if (n % 8 == 4) block.events.noteOff(0, -1, int16(48 + (n - 4) % 24));
      processor->process(block.prepare(256));
      ++n;
    }
  });

  // Restores on one control thread, and takes the values the controller
  // reports (of "gain" alone, which the check leaves out), saves on another.
  std::atomic<bool> restoring{true};
  std::thread restorer([&] {
    for (int i = 0; i < 1000; ++i) {
      StreamOf in(i % 2 ? stateB : stateA);
      EXPECT_EQ(processor->setState(&in), kResultOk);
      auto message = owned(new HostMessage);
      message->setMessageID(Synth::HostValueMessage::id);
      message->getAttributes()->setInt(Synth::HostValueMessage::parameterAttribute, PID::gain);
      message->getAttributes()->setFloat(Synth::HostValueMessage::valueAttribute, (i % 10) / 10.0);
      EXPECT_EQ(processor->notify(message), kResultOk);
    }
    restoring = false;
  });

  int mixed = 0;
  int saves = 0;
  while (restoring.load() || saves < 100) {
    MemoryStream out;
    ASSERT_EQ(processor->getState(&out), kResultOk);
    auto saved = decodeState(bytesOf(out));
    if (!sameExceptGain(saved, valuesA) && !sameExceptGain(saved, valuesB) &&
        !sameExceptGain(saved, valuesDefault))
      ++mixed;
    ++saves;
  }
  restorer.join();
  stop = true;
  audio.join();
  EXPECT_EQ(mixed, 0) << "a save held values that were never current together";

  // A restored state is in effect from the next block.
  StreamOf last(stateA);
  ASSERT_EQ(processor->setState(&last), kResultOk);
  Block block(64);
  processor->process(block.prepare(64));
  MemoryStream out;
  ASSERT_EQ(processor->getState(&out), kResultOk);
  EXPECT_TRUE(sameExceptGain(decodeState(bytesOf(out)), valuesA));

  processor->setActive(false);
  processor->terminate();
}

TEST(StateExchange, RestoreIsInEffectAtTheStartOfTheNextBlock)
{
  // One thread per role, strictly alternating: each block must see exactly
  // the state restored before it.
  auto *engine = new FakeEngine;
  auto processor = owned(new TestProcessor(engine));
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);

  std::atomic<int> turn{0};
  std::vector<double> seen;
  std::thread audio([&] {
    Block block(32);
    block.data.inputParameterChanges = nullptr;
    for (int i = 0; i < 200; ++i) {
      while (turn.load(std::memory_order_acquire) != 2 * i + 1) std::this_thread::yield();
      processor->process(block.prepare(32));
      seen.push_back(engine->tableAtUpdate.back()[PID::distance]);
      turn.store(2 * i + 2, std::memory_order_release);
    }
  });
  for (int i = 0; i < 200; ++i) {
    while (turn.load(std::memory_order_acquire) != 2 * i) std::this_thread::yield();
    StreamOf in(stateBlock(
      [&](GlobalParameter &t) { t.value[PID::distance]->setFromNormalized(i / 200.0); }));
    processor->setState(&in);
    turn.store(2 * i + 1, std::memory_order_release);
  }
  audio.join();
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_NEAR(seen[size_t(i)], i / 200.0, 1e-12) << i;
  processor->terminate();
}

} // namespace
