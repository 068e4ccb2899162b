// A preset file as kelmora-render reads it with --preset: a VST 3 preset or a
// bare state block. It is refused with a message or gives exactly one state
// block; a bare block comes back unchanged, and a preset written from the
// block reads back to the same block.

#include "fuzzcheck.hpp"

#include "tools/presets.hpp"

#include "fuids.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KelmoraFuzz;
namespace fs = std::filesystem;

namespace {

constexpr size_t stateSize = 516;

// One folder per fuzzing process, so that parallel jobs never share a file;
// it goes when the process ends normally (libFuzzer exits at the end of a
// timed run).
struct ScratchFolder {
  fs::path path = fs::temp_directory_path() / ("kelmora-preset-fuzz-" + std::to_string(getpid()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder()
  {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path &folder()
{
  static const ScratchFolder scratch;
  return scratch.path;
}

void writeFile(const fs::path &path, const uint8_t *data, size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  if (!out) fail("the input is written to a file", double(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  std::atexit([] { fs::remove_all(folder()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Steinberg::TUID processorClass;
  Steinberg::Synth::ProcessorUID.toTUID(processorClass);

  const fs::path input = folder() / "input.vstpreset";
  writeFile(input, data, size);
  const auto state = Kelmora::Render::readPresetState(input.string(), processorClass, stateSize);
  if (!state) {
    expect(!state.error().empty(), "a refused preset says why");
    return 0;
  }
  expect(state->size() == stateSize, "a preset gives one whole state", double(state->size()));

  const bool isPreset = size >= 4 && std::memcmp(data, "VST3", 4) == 0;
  if (!isPreset)
    expect(std::memcmp(state->data(), data, stateSize) == 0, "a bare state comes back unchanged");

  const fs::path copy = folder() / "copy.vstpreset";
  expect(bool(Kelmora::Render::writePreset(copy.string(), processorClass, *state)),
         "the state is written as a preset");
  const auto again = Kelmora::Render::readPresetState(copy.string(), processorClass, stateSize);
  expect(again && *again == *state, "a written preset reads back the same state");
  return 0;
}
