// kelmora-render and the factory bank: presets by name, the listing by
// category, and preset files it refuses before anything is loaded. Loading
// never writes a preset file.

#include "bankfixture.hpp"

#include "tests/host/wavfile.hpp"

#include "fuids.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace KelmoraTest;

namespace {

constexpr size_t stateSize = 516;

// Gives each test a folder of its own that is deleted afterwards, so a file found there was
// written by that test.
class PresetCommand : public ::testing::Test {
protected:
  void SetUp() override { folder = makeTemporaryFolder(); }
  void TearDown() override { fs::remove_all(folder); }

  std::string file(const std::string &name) const { return folder + "/" + name; }

  // Runs kelmora-render with the built module put in front of the test's own arguments, so the
  // tests name only the options they are about.
  RunResult render(std::vector<std::string> arguments) const
  {
    arguments.insert(arguments.begin(), {"--plugin", KELMORA_BUNDLE});
    return runRender(arguments);
  }

  std::string folder;
};

// A preset file with the given class, metadata and state, as the SDK writes it.
std::vector<unsigned char> presetBytes(const Steinberg::FUID &classId, const std::string &xml,
                                       std::vector<char> state)
{
  using namespace Steinberg;
  // owned() takes over the reference each new stream starts with, so both streams are released on
  // return. The result is therefore a copy of the bytes and not a view into the stream.
  auto componentState = owned(new MemoryStream(state.data(), TSize(state.size())));
  auto stream = owned(new MemoryStream);
  // An empty xml is passed as null, which leaves the metadata out of the file. The null before it
  // stands for a controller state, which these files do without.
  EXPECT_TRUE(Vst::PresetFile::savePreset(stream, classId, componentState, nullptr,
                                          xml.empty() ? nullptr : xml.data(), int32(xml.size())));
  return std::vector<unsigned char>(stream->getData(), stream->getData() + stream->getSize());
}

// Builds just the two attributes that the refusals below quote. The values are inserted without
// escaping, so they must not contain quotes, ampersands or angle brackets.
std::string metadataWith(const std::string &plugInName, const std::string &version)
{
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MetaInfo>\n"
         "  <Attribute id=\"PlugInName\" value=\"" +
         plugInName +
         "\" type=\"string\" flags=\"\"/>\n"
         "  <Attribute id=\"PlugInVersion\" value=\"" +
         version +
         "\" type=\"string\" flags=\"\"/>\n"
         "</MetaInfo>\n";
}

// The time is kept beside the bytes because a file rewritten with identical content would pass a
// comparison of bytes alone.
struct Snapshot {
  std::vector<unsigned char> bytes;
  fs::file_time_type written;
};

std::map<std::string, Snapshot> snapshotOfBank()
{
  std::map<std::string, Snapshot> files;
  for (const auto &preset : bank())
    files[preset.path] = {readFile(preset.path), fs::last_write_time(preset.path)};
  return files;
}

} // namespace

TEST_F(PresetCommand, RefusesDamagedForeignAndNewerPresetsSayingWhyAndLoadsNothing)
{
  const Steinberg::FUID kelmora = Steinberg::Synth::ProcessorUID;
  const Steinberg::FUID other(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
  const std::vector<char> state(stateSize, 0);
  const auto whole = presetBytes(kelmora, metadataWith("Kelmora", "0.1.0"), state);
  auto truncated = whole;
  // The chunk list stands at the end of a preset file: 8 bytes of head and 20 for each entry, so
  // 48 bytes for state and metadata. Cutting off 30 leaves only its first 18.
  truncated.resize(whole.size() - 30); // the chunk list is lost
  auto outside = whole;
  const std::string bytes(whole.begin(), whole.end());
  // Searching from "List" onwards finds the entry in the list and not an earlier match. Without a
  // list the inner find gives npos, the outer one then does too, and the assertion stops the test
  // before the index is used.
  const size_t stateEntry = bytes.find("Comp", bytes.find("List"));
  ASSERT_NE(stateEntry, std::string::npos);
  // An entry is a 4-byte ID, an 8-byte offset and an 8-byte little-endian size. Byte 6 of the size
  // carries a weight of 2 to the power 48, so 0x7F there makes it enormous while the file keeps
  // its length.
  outside[stateEntry + 4 + 8 + 6] = 0x7F; // the state chunk's size, far past the end

  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;
    const char *reason;
  };
  // Each file has one thing wrong with it. The foreign and the newer preset carry a state of the
  // right length, so its size cannot be what refuses them, and the bigger state has no metadata
  // that could be refused first: 516 + 84 = 600 bytes.
  const Case cases[] = {
    {"truncated", truncated, "damaged VST 3 preset"},
    {"chunk outside", outside, "a chunk lies outside the file"},
    {"another plug-in", presetBytes(other, metadataWith("Other Synth", "2.0"), state),
     "belongs to another plug-in (\"Other Synth\")"},
    {"newer Kelmora", presetBytes(kelmora, metadataWith("Kelmora", "99.0.0"), state),
     "comes from Kelmora 99.0.0, newer than this one"},
    {"bigger state", presetBytes(kelmora, "", std::vector<char>(stateSize + 84, 0)),
     "holds a state of 600 bytes, not 516"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is overwritten for each case. The saved file must be absent after each run, so
    // one written by an earlier case would fail the later ones too.
    writeFile(file("bad.vstpreset"), c.bytes);
    // Asking for a save makes loading visible from outside: had the state got as far as the
    // plug-in, there would be a saved file.
    const auto run =
      render({"--preset", file("bad.vstpreset"), "--save-preset", file("saved.vstpreset")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(file("saved.vstpreset"))) << "the state was loaded and saved";
  }
}

TEST_F(PresetCommand, FindsFactoryPresetsByNameAndListsThemByCategory)
{
  // Needed before bank().back() below, which is undefined for an empty bank.
  ASSERT_FALSE(bank().empty());
  // Taken before the first run. bank() is read once and kept, so both snapshots cover the same
  // paths, and a preset deleted in between makes last_write_time throw.
  const auto before = snapshotOfBank();

  const auto list = render({"--list-presets"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The newline in front lets the first line be found like the others, as whole text between two
  // newlines. Categories start at the margin and presets are indented by two spaces, so one cannot
  // pass for the other.
  const std::string listed = "\n" + list.out;
  for (const auto &preset : bank()) {
    EXPECT_NE(listed.find("\n" + preset.name.category + "\n"), std::string::npos)
      << preset.name.category;
    EXPECT_NE(listed.find("\n  " + preset.fullName + "\n"), std::string::npos) << preset.fullName;
  }

  // The last preset of the bank, by its name without the category.
  const auto &preset = bank().back();
  const auto saved =
    render({"--preset", preset.name.name, "--save-preset", file("saved.vstpreset")});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  const auto *processor = kelmoraProcessor();
  ASSERT_NE(processor, nullptr);
  // Only the states are compared, read back with the same class ID and length, so other
  // differences between the two files do not matter here.
  auto expected = Kelmora::Render::readPresetState(preset.path, processor->cid, stateSize);
  auto got = Kelmora::Render::readPresetState(file("saved.vstpreset"), processor->cid, stateSize);
  ASSERT_TRUE(expected && got);
  EXPECT_EQ(*got, *expected);

  // The extra letter keeps the query from being the name or a beginning of it, so the answer has
  // to come from the search for similar names.
  const auto wrong = render({"--preset", preset.name.name + "x", "--list-params"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.err.find("closest: " + preset.fullName), std::string::npos) << wrong.err;

  const auto after = snapshotOfBank();
  for (const auto &[path, snapshot] : before) {
    EXPECT_EQ(after.at(path).bytes, snapshot.bytes) << path;
    EXPECT_EQ(after.at(path).written, snapshot.written) << path;
  }
}
