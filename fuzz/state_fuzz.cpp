// The state block as a host restores it: the bytes through the processor's
// setState and the controller's setComponentState, then a few blocks of
// notes. Output stays finite and bounded; every normalized value the host can
// read back is a number in [0, 1].

#include "fuzzcheck.hpp"
#include "hostdata.hpp"

#include "plugfactory.hpp"
#include "plugprocessor.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace KelmoraFuzz;

namespace {

constexpr double sampleRate = 48000.0;
constexpr int32 blockSize = 256;
constexpr int heldBlocks = 8;    // about 43 ms of three notes
constexpr int releaseBlocks = 4; // and some of their release

// Saves the processor's state and loads it into a fresh parameter table, so the range check sees
// what was really written and not the processor's live values.
void checkProcessorState(Synth::PlugProcessor &processor)
{
  MemoryStream saved;
  expect(processor.getState(&saved) == kResultOk, "getState after setState succeeds");
  const std::vector<uint8_t> bytes = TestHost::bytesOf(saved);
  expect(bytes.size() == 516, "the saved state holds 516 bytes", double(bytes.size()));

  Synth::GlobalParameter table;
  // A new stream over the copied bytes reads from their beginning, independent of where writing
  // left the first one.
  TestHost::StreamOf stream(bytes);
  expect(table.setState(&stream) == kResultOk, "the saved state reads back");
  for (auto &value : table.value) expectNormalized(value->getNormalized(), "saved value in [0, 1]");
}

void checkController(const uint8_t *data, size_t size)
{
  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
  expect(controller->initialize(nullptr) == kResultOk, "controller initialises");

  TestHost::StreamOf stream(std::vector<uint8_t>(data, data + size));
  const tresult result = controller->setComponentState(&stream);
  // Only input under 516 bytes may be refused: 515 bytes may give either result, 516 or more must
  // give kResultOk.
  expect(result == kResultOk || size < 516, "a whole state is taken", double(size));

  // Parameters are counted by index but read by id, so each id is first looked up through its
  // info.
  for (int32 index = 0; index < controller->getParameterCount(); ++index) {
    ParameterInfo info{};
    expect(controller->getParameterInfo(index, info) == kResultOk, "parameter info");
    expectNormalized(controller->getParamNormalized(info.id), "controller value in [0, 1]");
  }
  controller->terminate();
}

void play(Synth::PlugProcessor &processor)
{
  // Static, so the block is reused across inputs; the clears before the first note keep an earlier
  // run's events out.
  static TestHost::Block block(blockSize);
  auto renderBlock = [&] {
    processor.process(block.prepare(blockSize));
    expectAudio(block.left.data(), blockSize);
    expectAudio(block.right.data(), blockSize);
    // Without these clears the same note events would be sent again with each following block.
    block.changes.clear();
    block.events.clear();
  };

  block.changes.clear();
  block.events.clear();
  // The offsets cover the first frame, one inside and the last frame, 255, of the first block.
  block.events.noteOn(0, -1, 48, 1.0f);
  block.events.noteOn(17, -1, 67, 0.8f);
  block.events.noteOn(blockSize - 1, -1, 127, 1.0f);
  for (int i = 0; i < heldBlocks; ++i) renderBlock();

  block.events.noteOff(3, -1, 48);
  block.events.noteOff(3, -1, 67);
  block.events.noteOff(3, -1, 127);
  for (int i = 0; i < releaseBlocks; ++i) renderBlock();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A new processor for each input keeps state from leaking between runs. The bytes are restored
  // before setupProcessing and setActive, so playing starts from the loaded values.
  IPtr<Synth::PlugProcessor> processor = owned(new Synth::PlugProcessor);
  expect(processor->initialize(nullptr) == kResultOk, "processor initialises");

  TestHost::StreamOf stream(std::vector<uint8_t>(data, data + size));
  const tresult result = processor->setState(&stream);
  expect(result == kResultOk || size < 516, "a whole state is taken", double(size));
  // This also runs after a refused short input, when whatever the processor then holds must still
  // save as a valid state.
  checkProcessorState(*processor);

  ProcessSetup setup{kRealtime, kSample32, blockSize, sampleRate};
  expect(processor->setupProcessing(setup) == kResultOk, "setupProcessing");
  expect(processor->setActive(true) == kResultOk, "setActive");
  play(*processor);
  processor->setActive(false);
  processor->terminate();

  checkController(data, size);
  return 0;
}
