// Hands parameter tables between the control thread (setState, getState) and
// the audio thread (process) without locks.
//
// - A restored state goes into one pending slot; the audio thread takes it at
//   the start of its next call. A slot that the audio thread is copying is
//   waited for on the control side only.
// - After each call the audio thread publishes a snapshot of its table through
//   a triple buffer; the control thread always sees a whole snapshot.
// - Each restored state has a generation. Until a snapshot carries the latest
//   generation, the control side answers with the state it restored itself.
// - A value the host set through the controller, which reaches the audio
//   thread only with a later processing call, is held on the control side and
//   answered in place of the snapshot's until the audio thread has taken a
//   host change of that parameter since (it counts them per parameter).
#pragma once

#include "parameter.hpp"
#include "parameterid.hpp"

#include <array>
#include <atomic>
#include <cstdint>

namespace Steinberg {
namespace Synth {

// Normalized values in id order, as the state stores them. Copying a table
// through them is exact: a float value keeps the normalized value it was set
// from, and an integer's raw / max maps back to the same integer.
using NormalizedTable = std::array<double, ParameterID::ID_ENUM_LENGTH>;

void readNormalized(const GlobalParameter &table, NormalizedTable &values);
void writeNormalized(const NormalizedTable &values, GlobalParameter &table);

class StateExchange {
public:
  explicit StateExchange(const GlobalParameter &initial);

  // Control thread. The values in effect now: the last restored state if the
  // audio thread has not yet reported it in effect, else its latest snapshot.
  const NormalizedTable &current();
  // Control thread: the table to take effect from the next processing call.
  // It replaces every value the host set before.
  void submit(const NormalizedTable &restored);
  // Control thread: a value the host set, which a processing call will bring.
  void hostSet(ParameterID::ID id, double normalized);

  // Audio thread: copies a newly restored table into `table`; false if none.
  bool applyPending(GlobalParameter &table);
  // Audio thread: the host's change of the parameter was applied.
  void hostChangeApplied(ParameterID::ID id) { ++hostChanges[id]; }
  // Audio thread: reports the table's values as the ones in effect.
  void publish(const GlobalParameter &table);

private:
  using ChangeCounts = std::array<uint32_t, ParameterID::ID_ENUM_LENGTH>;

  struct Snapshot {
    NormalizedTable values{};
    ChangeCounts hostChanges{};
    uint64_t generation = 0;
  };

  // Control thread: the latest snapshot.
  const Snapshot &latest();

  enum SlotState : int { empty, writing, ready, reading };

  // Pending restored state.
  Snapshot pending;
  std::atomic<int> pendingState{empty};

  // Triple buffer of published snapshots: the writer owns slot `back`, the
  // reader slot `front`, and `middle` holds the third with a fresh flag.
  static constexpr uint32_t indexMask = 0x3;
  static constexpr uint32_t freshFlag = 0x4;
  std::array<Snapshot, 3> slots;
  std::atomic<uint32_t> middle{0};
  uint32_t back = 1;  // audio thread
  uint32_t front = 2; // control thread

  // Control thread.
  uint64_t submittedGeneration = 0;
  NormalizedTable submitted{};
  NormalizedTable answer{};
  // Values the host set, each with the count of host changes the audio
  // thread had applied when it was set.
  std::array<bool, ParameterID::ID_ENUM_LENGTH> hostValueHeld{};
  NormalizedTable hostValue{};
  ChangeCounts hostValueSince{};
  // Audio thread.
  uint64_t appliedGeneration = 0;
  ChangeCounts hostChanges{};

  static_assert(std::atomic<int>::is_always_lock_free);
  static_assert(std::atomic<uint32_t>::is_always_lock_free);
};

} // namespace Synth
} // namespace Steinberg
