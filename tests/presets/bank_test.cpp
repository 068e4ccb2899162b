// Every factory preset as a host meets it: the file loads into the processor
// and the controller and reads back unchanged, says its category, is made
// from its source, and has its preview and its row in the README.

#include "bankfixture.hpp"

#include "tools/phrases.hpp"

#include "parameter.hpp"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace KelmoraTest;
using Kelmora::Render::BankPreset;
using Steinberg::Synth::GlobalParameter;

namespace {

// The length in bytes that readPresetState is given for each preset of the bank.
// presetcommand_test.cpp has its own copy of the number, so a change in the state's size has to be
// made in both.
constexpr size_t stateSize = 516;
constexpr size_t minimumBankSize = 32;

// An unreadable file gives an empty string and no error, so a missing README shows up further down
// as a missing row for each preset.
std::string textOf(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the bytes by value because MemoryStream works directly on the memory it is given and wants
// it writable. The copy outlives the stream, and the caller's state stays as it was for later
// comparisons.
GlobalParameter decoded(std::vector<char> state)
{
  GlobalParameter table;
  Steinberg::MemoryStream stream(state.data(), Steinberg::TSize(state.size()));
  table.setState(&stream);
  return table;
}

std::string readmeLinkOf(const BankPreset &preset)
{
  std::string link = preset.fullName;
  // The search goes on from the replaced position, which now holds "%20" and no space, so the loop
  // ends. "Keys - Tine Piano" becomes "[Tine Piano](docs/presets/Keys%20-%20Tine%20Piano.ogg)".
  for (size_t at = link.find(' '); at != std::string::npos; at = link.find(' ', at))
    link.replace(at, 1, "%20");
  return "[" + preset.name.name + "](docs/presets/" + link + ".ogg)";
}

} // namespace

TEST(FactoryBank, HasEnoughPresetsEachInACategoryAndInitAmongThem)
{
  EXPECT_GE(bank().size(), minimumBankSize);
  std::set<std::string> names;
  for (const auto &preset : bank()) {
    EXPECT_FALSE(preset.name.category.empty())
      << preset.fullName << " is not named \"Category - Name\"";
    // insert() reports false for a name already in the set. Names must differ even across
    // categories, because a preset can be asked for by its name alone.
    EXPECT_TRUE(names.insert(preset.name.name).second)
      << "two presets are called " << preset.name.name;
  }
  auto init = Kelmora::Render::findPreset(bank(), "Init");
  ASSERT_TRUE(init) << init.error();
}

TEST(FactoryBank, EveryPresetLoadsIntoProcessorAndControllerAndReadsBackUnchanged)
{
  const auto *processor = kelmoraProcessor();
  ASSERT_NE(processor, nullptr) << "no Kelmora module at " << KELMORA_BUNDLE;
  const std::string readme = textOf(KELMORA_README);
  // The ASSERT checks inside the loop end the whole test at the first preset that fails them,
  // while the EXPECT checks let the loop go on to the next preset.
  for (const auto &preset : bank()) {
    SCOPED_TRACE(preset.fullName);
    auto state = Kelmora::Render::readPresetState(preset.path, processor->cid, stateSize);
    ASSERT_TRUE(state) << state.error();

    // A new instance for each preset, so that no value left by the previous one can hide a
    // parameter that the state fails to set.
    auto plugin = newKelmora();
    ASSERT_NE(plugin, nullptr);
    auto loaded = plugin->loadState(*state);
    ASSERT_TRUE(loaded) << loaded.error();
    auto saved = plugin->saveState();
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, *state) << "saving the loaded preset changed its state";
    // The state is decoded a second time without the plug-in, which gives the controller's values
    // something independent to be compared with. The comparison is exact, with no tolerance.
    const GlobalParameter expected = decoded(*state);
    for (const auto &value : expected.value)
      EXPECT_EQ(plugin->controller()->getParamNormalized(value->getId()), value->getNormalized())
        << "parameter " << value->getId() << " in the controller";

    auto metadata = Kelmora::Render::readPresetMetadata(preset.path);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->category, preset.name.category);
    EXPECT_EQ(metadata->name, preset.name.name);
    EXPECT_EQ(metadata->plugInName, "Kelmora");

    // Builds the state again from the text source and compares it byte for byte with the one in
    // the preset file, so editing a source without making its preset again fails here.
    auto source = Kelmora::Render::readPresetSource(sourcePathOf(preset));
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(source->state, *state)
      << "the file is not what its source makes: run scripts/presets.sh";
    EXPECT_TRUE(Kelmora::Render::phraseSong(source->phrase, 48000.0))
      << "phrase " << source->phrase;
    EXPECT_TRUE(
      fs::is_regular_file(std::string(KELMORA_DOCS) + "/presets/" + preset.fullName + ".ogg"))
      << "no preview: run scripts/presets.sh";
    EXPECT_NE(readme.find(readmeLinkOf(preset)), std::string::npos)
      << "no row in the README's bank table";
  }
}

// The opposite direction to the test above, which starts from the presets and so cannot notice a
// source left without one. Each entry of the source folder counts, whatever its extension, since
// stem() drops it.
TEST(FactoryBank, EverySourceHasItsPreset)
{
  std::set<std::string> presets;
  for (const auto &preset : bank()) presets.insert(preset.fullName);
  for (const auto &entry : fs::directory_iterator(std::string(KELMORA_PRESETS) + "/source"))
    EXPECT_TRUE(presets.count(entry.path().stem().string()))
      << entry.path() << " has no .vstpreset";
}

TEST(FactoryBank, InitHoldsTheDefaults)
{
  auto init = Kelmora::Render::findPreset(bank(), "Init");
  ASSERT_TRUE(init) << init.error();
  auto source = Kelmora::Render::readPresetSource(sourcePathOf(*init));
  ASSERT_TRUE(source) << source.error();
  const GlobalParameter defaults;
  const GlobalParameter loaded = decoded(source->state);
  for (size_t id = 0; id < defaults.value.size(); ++id) {
    const double expected = defaults.value[id]->getFloat();
    // The tolerance is 1e-12 for defaults up to 1 in size and grows with larger ones: a default of
    // 1000 allows 1e-9.
    EXPECT_NEAR(loaded.value[id]->getFloat(), expected, 1e-12 * std::max(1.0, std::fabs(expected)))
      << "id " << id;
  }
}
