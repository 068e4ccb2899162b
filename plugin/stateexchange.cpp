#include "stateexchange.hpp"

#include <thread>

namespace Steinberg {
namespace Synth {

void readRaw(const GlobalParameter &table, RawTable &raw)
{
  for (size_t id = 0; id < raw.size(); ++id) raw[id] = table.value[id]->getFloat();
}

void writeRaw(const RawTable &raw, GlobalParameter &table)
{
  for (size_t id = 0; id < raw.size(); ++id) table.value[id]->setFromFloat(raw[id]);
}

StateExchange::StateExchange(const GlobalParameter &initial)
{
  readRaw(initial, submitted);
  for (auto &slot : slots) slot.values = submitted;
  pending.values = submitted;
}

const RawTable &StateExchange::current()
{
  if (middle.load(std::memory_order_relaxed) & freshFlag)
    front = middle.exchange(front, std::memory_order_acq_rel) & indexMask;
  const Snapshot &latest = slots[front];
  return latest.generation == submittedGeneration ? latest.values : submitted;
}

void StateExchange::submit(const RawTable &restored)
{
  for (;;) {
    int state = pendingState.load(std::memory_order_acquire);
    if (state == reading) {
      std::this_thread::yield(); // the audio thread copies 74 numbers; never long
      continue;
    }
    if (pendingState.compare_exchange_weak(state, writing, std::memory_order_acquire)) break;
  }
  submitted = restored;
  pending.values = restored;
  pending.generation = ++submittedGeneration;
  pendingState.store(ready, std::memory_order_release);
}

bool StateExchange::applyPending(GlobalParameter &table)
{
  int expected = ready;
  if (!pendingState.compare_exchange_strong(expected, reading, std::memory_order_acquire))
    return false;
  writeRaw(pending.values, table);
  appliedGeneration = pending.generation;
  pendingState.store(empty, std::memory_order_release);
  return true;
}

void StateExchange::publish(const GlobalParameter &table)
{
  Snapshot &slot = slots[back];
  readRaw(table, slot.values);
  slot.generation = appliedGeneration;
  back = middle.exchange(back | freshFlag, std::memory_order_acq_rel) & indexMask;
}

} // namespace Synth
} // namespace Steinberg
