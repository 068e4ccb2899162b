#include "presets.hpp"

#include "outputfile.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Kelmora::Render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Host::Result;
using Host::Status;

namespace {

constexpr char presetMagic[4] = {'V', 'S', 'T', '3'};

Result<std::vector<char>> readFile(const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return Result<std::vector<char>>::failure("no preset file '" + path + "'");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::vector<char>>::failure("cannot open preset file '" + path + "'");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Result<std::vector<char>>::failure("cannot read preset file '" + path + "'");
  return bytes;
}

} // namespace

Result<std::vector<char>> readPresetState(const std::string &path, const TUID processorClass, size_t stateSize) {
  try {
    auto bytes = readFile(path);
    if (!bytes) return bytes;
    const bool isPreset = bytes->size() >= sizeof(presetMagic) && std::memcmp(bytes->data(), presetMagic, 4) == 0;
    if (!isPreset) {
      if (bytes->size() != stateSize)
        return Result<std::vector<char>>::failure("preset '" + path + "' is neither a VST 3 preset nor a " +
                                                  std::to_string(stateSize) + "-byte state (it has " +
                                                  std::to_string(bytes->size()) + " bytes)");
      return bytes;
    }

    auto stream = owned(new MemoryStream(bytes->data(), TSize(bytes->size())));
    PresetFile preset(stream);
    if (!preset.readChunkList())
      return Result<std::vector<char>>::failure("preset '" + path + "' is a damaged VST 3 preset (no chunk list)");
    if (preset.getClassID() != FUID::fromTUID(processorClass))
      return Result<std::vector<char>>::failure("preset '" + path + "' belongs to another plug-in");
    const PresetFile::Entry *entry = preset.getEntry(kComponentState);
    if (entry == nullptr)
      return Result<std::vector<char>>::failure("preset '" + path + "' holds no processor state");
    const auto size = TSize(bytes->size());
    if (entry->offset < 0 || entry->size < 0 || entry->offset > size || entry->size > size - entry->offset)
      return Result<std::vector<char>>::failure("preset '" + path + "' is damaged (state chunk outside the file)");
    if (size_t(entry->size) != stateSize)
      return Result<std::vector<char>>::failure("preset '" + path + "' holds a state of " +
                                                std::to_string(entry->size) + " bytes, not " +
                                                std::to_string(stateSize));
    return std::vector<char>(bytes->begin() + entry->offset, bytes->begin() + entry->offset + entry->size);
  } catch (const std::exception &e) {
    return Result<std::vector<char>>::failure("cannot read preset '" + path + "': " + e.what());
  }
}

Status writePreset(const std::string &path, const TUID processorClass, const std::vector<char> &state) {
  try {
    std::vector<char> copy(state);
    auto componentState = owned(new MemoryStream(copy.data(), TSize(copy.size())));
    auto presetStream = owned(new MemoryStream);
    if (!PresetFile::savePreset(presetStream, FUID::fromTUID(processorClass), componentState))
      return Status::failure("cannot build the preset for '" + path + "'");
    auto file = OutputFile::create(path);
    if (!file) return file.status();
    if (auto status = file->write(presetStream->getData(), size_t(presetStream->getSize())); !status) return status;
    return file->commit();
  } catch (const std::exception &e) {
    return Status::failure("cannot write preset '" + path + "': " + e.what());
  }
}

} // namespace Kelmora::Render
