/*
 * Carries whole parameter tables between the control and audio threads. submit and applyPending
 * bring a restored table in, publish and latest bring snapshots back. The arrays are copied
 * plainly; the atomics pendingState and middle decide which thread may touch which one. A
 * generation number travels along both ways, so current can tell whether a snapshot already
 * includes the last submit.
 */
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

const StateExchange::Snapshot &StateExchange::latest()
{
  // Without the flag, middle holds the slot this side gave back earlier, and exchanging would
  // return to an older snapshot. From the start: publish stores 1 | 4 = 5 and gets slot 0 as back;
  // latest then stores 2 and gets 5 & 3 = 1 as front.
  if (middle.load(std::memory_order_relaxed) & freshFlag)
    front = middle.exchange(front, std::memory_order_acq_rel) & indexMask;
  return slots[front];
}

const NormalizedTable &StateExchange::current()
{
  const Snapshot &snapshot = latest();
  answer = snapshot.generation == submittedGeneration ? snapshot.values : submitted;
  for (size_t id = 0; id < answer.size(); ++id) {
    if (!hostValueHeld[id]) continue;
    if (snapshot.hostChanges[id] == hostValueSince[id])
      answer[id] = hostValue[id];
    else
      hostValueHeld[id] = false; // a host change has reached the audio thread since
  }
  return answer;
}

void StateExchange::hostSet(ParameterID::ID id, double normalized)
{
  if (id >= ParameterID::ID_ENUM_LENGTH) return;
  hostValueHeld[id] = true;
  hostValue[id] = normalized;
  hostValueSince[id] = latest().hostChanges[id];
}

void StateExchange::submit(const NormalizedTable &restored)
{
  // A table that is ready but not yet taken is overwritten, so the newest restore wins.
  for (;;) {
    int state = pendingState.load(std::memory_order_acquire);
    if (state == reading) {
      std::this_thread::yield(); // the audio thread copies 74 numbers; never long
      continue;
    }
    if (pendingState.compare_exchange_weak(state, writing, std::memory_order_acquire)) break;
  }
  submitted = restored;
  hostValueHeld.fill(false);
  pending.values = restored;
  pending.generation = ++submittedGeneration;
  pendingState.store(ready, std::memory_order_release);
}

bool StateExchange::applyPending(GlobalParameter &table)
{
  // This side does not wait: while submit is writing, the exchange fails and a later call takes
  // the table.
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
  slot.hostChanges = hostChanges;
  slot.generation = appliedGeneration;
  back = middle.exchange(back | freshFlag, std::memory_order_acq_rel) & indexMask;
}

} // namespace Synth
} // namespace Steinberg
