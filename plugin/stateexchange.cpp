#include "stateexchange.hpp"

#include <thread>

namespace Steinberg {
namespace Synth {

void readNormalized(const GlobalParameter &table, NormalizedTable &values)
{
  for (size_t id = 0; id < values.size(); ++id) values[id] = table.value[id]->getNormalized();
}

void writeNormalized(const NormalizedTable &values, GlobalParameter &table)
{
  for (size_t id = 0; id < values.size(); ++id) table.value[id]->setFromNormalized(values[id]);
}

StateExchange::StateExchange(const GlobalParameter &initial)
{
  readNormalized(initial, submitted);
  for (auto &slot : slots) slot.values = submitted;
  pending.values = submitted;
}

const NormalizedTable &StateExchange::current()
{
  if (middle.load(std::memory_order_relaxed) & freshFlag)
    front = middle.exchange(front, std::memory_order_acq_rel) & indexMask;
  const Snapshot &latest = slots[front];
  return latest.generation == submittedGeneration ? latest.values : submitted;
}

void StateExchange::submit(const NormalizedTable &restored)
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
  writeNormalized(pending.values, table);
  appliedGeneration = pending.generation;
  pendingState.store(empty, std::memory_order_release);
  return true;
}

void StateExchange::publish(const GlobalParameter &table)
{
  Snapshot &slot = slots[back];
  readNormalized(table, slot.values);
  slot.generation = appliedGeneration;
  back = middle.exchange(back | freshFlag, std::memory_order_acq_rel) & indexMask;
}

} // namespace Synth
} // namespace Steinberg
