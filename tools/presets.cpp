/*
 * Reads and writes VST 3 preset files for the renderer. On reading, the file is loaded whole, its
 * chunk list is checked against the file's size, and only then are the metadata and the processor
 * state taken from the bytes at the listed offsets. A file without the preset magic counts as a
 * bare state block. On writing, the state and an XML metadata chunk made from the file name are
 * assembled in memory before an output file is created. Nothing is shared between calls, and
 * exceptions from the standard library come back as failures that carry the path.
 */
#include "presets.hpp"

#include "outputfile.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#ifndef KELMORA_VERSION
  // Must be digits separated by dots, since isNewerVersion compares it with the version found in a
  // preset. With the fallback "0", a preset stamped "1.0" counts as newer and readPresetState
  // refuses it.
  #define KELMORA_VERSION "0"
#endif

namespace Kelmora::Render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Host::Result;
using Host::Status;

namespace {

constexpr char presetMagic[4] = {'V', 'S', 'T', '3'};
constexpr const char *categorySeparator = " - ";
constexpr const char *plugInName = "Kelmora";
constexpr const char *plugInCategory = "Instrument|Synth";

Result<std::vector<char>> readFile(const std::string &path)
{
  std::error_code error;
  // The error_code overload does not throw, so a missing file, a directory and a path that cannot
  // be examined all end in this one message.
  if (!std::filesystem::is_regular_file(path, error))
    return Result<std::vector<char>>::failure("no preset file '" + path + "'");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<std::vector<char>>::failure("cannot open preset file '" + path + "'");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Result<std::vector<char>>::failure("cannot read preset file '" + path + "'");
  return bytes;
}

bool isVstPreset(const std::vector<char> &bytes)
{
  // The size test comes first because a file shorter than the magic has fewer bytes than memcmp
  // would read.
  return bytes.size() >= sizeof(presetMagic) && std::memcmp(bytes.data(), presetMagic, 4) == 0;
}

// A preset file's chunk list, read from its bytes.
struct PresetChunks {
  FUID classId;
  // Copying a PresetChunks would leave both pointers aimed at the source's vector; moving the
  // vector keeps its elements in place.
  const PresetFile::Entry *state = nullptr; // into entries, or null
  const PresetFile::Entry *meta = nullptr;
  std::vector<PresetFile::Entry> entries;
};

bool insideFile(const PresetFile::Entry &entry, size_t fileSize)
{
  const auto size = TSize(fileSize);
  // Compares by subtraction, which cannot go negative once offset <= size holds, whereas offset +
  // size could overflow on a damaged entry. In a 100-byte file, an entry at 90 with size 20 fails,
  // as 20 > 100 - 90.
  return entry.offset >= 0 && entry.size >= 0 && entry.offset <= size &&
         entry.size <= size - entry.offset;
}

// Lets the SDK parse the chunk list, then keeps its entries and marks the two that matter here.
// One entry outside the file fails the whole preset, so callers may index the bytes by any entry
// without checking again.
Result<PresetChunks> readChunks(const std::vector<char> &bytes, const std::string &path)
{
  std::vector<char> copy(bytes); // the SDK's stream wants writable memory
  auto stream = owned(new MemoryStream(copy.data(), TSize(copy.size())));
  PresetFile preset(stream);
  if (!preset.readChunkList())
    return Result<PresetChunks>::failure("preset '" + path +
                                         "' is a damaged VST 3 preset (no chunk list)");
  PresetChunks chunks;
  chunks.classId = preset.getClassID();
  // All entries are stored before the next loop takes addresses, because a later push_back could
  // reallocate the vector and leave the pointers dangling.
  for (int32 i = 0; i < preset.getEntryCount(); ++i) chunks.entries.push_back(preset.at(i));
  for (const auto &entry : chunks.entries) {
    if (!insideFile(entry, bytes.size()))
      return Result<PresetChunks>::failure("preset '" + path +
                                           "' is damaged (a chunk lies outside the file)");
    // The first chunk of a kind wins; later duplicates are ignored.
    if (isEqualID(entry.id, getChunkID(kComponentState)) && !chunks.state) chunks.state = &entry;
    if (isEqualID(entry.id, getChunkID(kMetaInfo)) && !chunks.meta) chunks.meta = &entry;
  }
  return chunks;
}

// Takes the attributes of an <Attribute id="..." value="..."/> element.
void XMLCALL onElement(void *data, const XML_Char *element, const XML_Char **attributes)
{
  if (std::strcmp(element, "Attribute") != 0) return;
  const char *id = nullptr;
  const char *value = nullptr;
  // Expat passes names and values alternately, ended by a null pointer, hence the step of two.
  for (int i = 0; attributes[i] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], "id") == 0) id = attributes[i + 1];
    if (std::strcmp(attributes[i], "value") == 0) value = attributes[i + 1];
  }
  if (id == nullptr || value == nullptr) return;
  auto &metadata = *static_cast<PresetMetadata *>(data);
  // Assigning to the strings copies the value, which is needed because expat's pointers last only
  // for the callback. If an id occurs twice, the later element wins.
  if (std::strcmp(id, "PlugInName") == 0) metadata.plugInName = value;
  if (std::strcmp(id, "PlugInVersion") == 0) metadata.plugInVersion = value;
  if (std::strcmp(id, "Name") == 0) metadata.name = value;
  if (std::strcmp(id, "MusicalInstrument") == 0) metadata.category = value;
}

// A metadata chunk that is not well-formed XML tells nothing.
PresetMetadata parseMetadata(const char *xml, size_t size)
{
  PresetMetadata metadata;
  // XML_Parse takes its length as an int, so a larger chunk is treated like unreadable metadata
  // instead of being truncated by the cast.
  if (size > size_t(INT_MAX)) return metadata;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (parser == nullptr) return metadata;
  XML_SetUserData(parser, &metadata);
  XML_SetStartElementHandler(parser, onElement);
  // The final 1 marks this as the whole document, so XML that stops early is an error too. The
  // callback may have filled some fields by then, which is why the result is dropped below.
  const bool wellFormed = XML_Parse(parser, xml, int(size), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return wellFormed ? metadata : PresetMetadata{};
}

PresetMetadata metadataOf(const std::vector<char> &bytes, const PresetChunks &chunks)
{
  if (chunks.meta == nullptr) return {};
  return parseMetadata(bytes.data() + chunks.meta->offset, size_t(chunks.meta->size));
}

// Works character by character, so the ampersands it inserts are not escaped again: "R&B" becomes
// "R&amp;B".
std::string escapedXml(const std::string &text)
{
  std::string escaped;
  for (char c : text) {
    switch (c) {
    case '&': escaped += "&amp;"; break;
    case '<': escaped += "&lt;"; break;
    case '>': escaped += "&gt;"; break;
    case '"': escaped += "&quot;"; break;
    case '\'': escaped += "&apos;"; break;
    default: escaped += c;
    }
  }
  return escaped;
}

// The attributes hosts read for their preset browsers, in the SDK's
// metadata format.
std::string metadataXml(const PresetName &name)
{
  std::ostringstream xml;
  // Only the value is escaped; ids and flags must be literals that are valid XML as they stand.
  auto attribute = [&](const char *id, const std::string &value, const char *flags) {
    xml << "  <Attribute id=\"" << id << "\" value=\"" << escapedXml(value)
        << "\" type=\"string\" flags=\"" << flags << "\"/>\n";
  };
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n";
  attribute("MediaType", "VstPreset", "writeProtected");
  attribute("PlugInName", plugInName, "writeProtected");
  attribute("PlugInCategory", plugInCategory, "writeProtected");
  attribute("PlugInVersion", kelmoraVersion(), "writeProtected");
  attribute("Name", name.name, "");
  if (!name.category.empty()) attribute("MusicalInstrument", name.category, "");
  xml << "</MetaInfo>\n";
  return xml.str();
}

std::vector<long> versionNumbers(const std::string &version)
{
  std::vector<long> numbers;
  std::istringstream parts(version);
  std::string part;
  while (std::getline(parts, part, '.')) {
    // One bad part makes the whole version unreadable, given as an empty list: "1..2" and "1.2b"
    // both do. Nine digits at most keeps std::stol in range even where long has 32 bits.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos ||
        part.size() > 9)
      return {};
    numbers.push_back(std::stol(part));
  }
  return numbers;
}

} // namespace

const char *kelmoraVersion() { return KELMORA_VERSION; }

bool isNewerVersion(const std::string &a, const std::string &b)
{
  std::vector<long> first = versionNumbers(a);
  std::vector<long> second = versionNumbers(b);
  if (first.empty() || second.empty()) return false;
  // Pads the shorter version with zeros so that "1.2" equals "1.2.0". The vectors then compare
  // number by number, which puts "1.10" above "1.9".
  const size_t length = std::max(first.size(), second.size());
  first.resize(length, 0);
  second.resize(length, 0);
  return first > second;
}

PresetName presetNameOf(const std::string &path)
{
  const std::string stem = std::filesystem::path(path).stem().string();
  // Splits at the first separator: "Bass - Sub - Deep" gives the category "Bass" and the name "Sub
  // - Deep". A stem that starts with the separator stays whole as the name. A hyphen without
  // spaces, as in "Lo-Fi", does not split.
  const size_t separator = stem.find(categorySeparator);
  if (separator == std::string::npos || separator == 0) return {"", stem};
  return {stem.substr(0, separator), stem.substr(separator + std::strlen(categorySeparator))};
}

Result<std::vector<char>> readPresetState(const std::string &path, const TUID processorClass,
                                          size_t stateSize)
{
  using Failure = Result<std::vector<char>>;
  try {
    auto bytes = readFile(path);
    if (!bytes) return bytes;
    if (!isVstPreset(*bytes)) {
      // A bare block has no header to identify it, so its exact size is the only test.
      if (bytes->size() != stateSize)
        return Failure::failure("preset '" + path + "' is neither a VST 3 preset nor a " +
                                std::to_string(stateSize) + "-byte state (it has " +
                                std::to_string(bytes->size()) + " bytes)");
      return bytes;
    }

    auto chunks = readChunks(*bytes, path);
    if (!chunks) return chunks.status();
    // Parsed before the class check so that the refusal can name the plug-in the preset belongs
    // to.
    const PresetMetadata metadata = metadataOf(*bytes, *chunks);
    if (chunks->classId != FUID::fromTUID(processorClass))
      return Failure::failure(
        "preset '" + path + "' belongs to another plug-in" +
        (metadata.plugInName.empty() ? "" : " (\"" + metadata.plugInName + "\")"));
    // Comes after the class check, as another plug-in's version number means nothing here. A
    // preset with no version, or an unreadable one, passes.
    if (isNewerVersion(metadata.plugInVersion, kelmoraVersion()))
      return Failure::failure("preset '" + path + "' comes from Kelmora " + metadata.plugInVersion +
                              ", newer than this one (" + kelmoraVersion() +
                              "); update Kelmora to load it");
    if (chunks->state == nullptr)
      return Failure::failure("preset '" + path + "' holds no processor state");
    if (size_t(chunks->state->size) != stateSize)
      return Failure::failure("preset '" + path + "' holds a state of " +
                              std::to_string(chunks->state->size) + " bytes, not " +
                              std::to_string(stateSize) +
                              ": it is damaged or from another version of Kelmora");
    // Stays within the bytes because readChunks has checked the entry's range.
    const auto begin = bytes->begin() + chunks->state->offset;
    return std::vector<char>(begin, begin + chunks->state->size);
  } catch (const std::exception &e) {
    return Failure::failure("cannot read preset '" + path + "': " + e.what());
  }
}

Result<PresetMetadata> readPresetMetadata(const std::string &path)
{
  try {
    auto bytes = readFile(path);
    if (!bytes) return bytes.status();
    // A bare state block is a success with empty fields, not a failure.
    if (!isVstPreset(*bytes)) return PresetMetadata{};
    auto chunks = readChunks(*bytes, path);
    if (!chunks) return chunks.status();
    return metadataOf(*bytes, *chunks);
  } catch (const std::exception &e) {
    return Result<PresetMetadata>::failure("cannot read preset '" + path + "': " + e.what());
  }
}

Status writePreset(const std::string &path, const TUID processorClass,
                   const std::vector<char> &state)
{
  try {
    std::vector<char> copy(state);
    // The stream works directly on the copy's memory, so the copy has to outlive it.
    auto componentState = owned(new MemoryStream(copy.data(), TSize(copy.size())));
    auto presetStream = owned(new MemoryStream);
    const std::string xml = metadataXml(presetNameOf(path));
    // The null argument is the controller's stream: the preset carries no separate controller
    // state.
    if (!PresetFile::savePreset(presetStream, FUID::fromTUID(processorClass), componentState,
                                nullptr, xml.data(), int32(xml.size())))
      return Status::failure("cannot build the preset for '" + path + "'");
    auto file = OutputFile::create(path);
    if (!file) return file.status();
    if (auto status = file->write(presetStream->getData(), size_t(presetStream->getSize()));
        !status)
      return status;
    // The earlier returns leave without committing, so a failed write is not put in place as the
    // preset.
    return file->commit();
  } catch (const std::exception &e) {
    return Status::failure("cannot write preset '" + path + "': " + e.what());
  }
}

} // namespace Kelmora::Render
