// Finding a factory preset by name, the names a file gives, and which
// versions count as newer.

#include "tools/presetbank.hpp"

#include <gtest/gtest.h>

using Kelmora::Render::BankPreset;

namespace {

// Makes a bank entry without touching the disk; the path is invented. Category and name come from
// presetNameOf, so the lookup tests depend on its splitting too.
BankPreset entry(const std::string &fullName)
{
  return {"/bank/" + fullName + ".vstpreset", fullName,
          Kelmora::Render::presetNameOf(fullName + ".vstpreset")};
}

// Chosen for its collisions: two names start with "Warm" in different categories, and two presets
// share the category "Keys".
const std::vector<BankPreset> fakeBank = {entry("Bass - Warm Sub"), entry("Keys - Felt Piano"),
                                          entry("Keys - Tine Piano"), entry("Pad - Warm Strings"),
                                          entry("Template - Init")};

} // namespace

TEST(PresetLookup, FindsByFullNameNameOrUniquePrefixAndAnswersTheRestWithCandidates)
{
  struct Case {
    const char *query;
    const char *found;  // or empty
    const char *answer; // part of the message when nothing is found
  };
  // Case does not matter, and a beginning of either the full name or the name will do if it fits
  // one preset: "keys - f" leaves only Felt Piano, while "warm" fits two and is answered with
  // both. A misspelt query gets the closest name, and an empty one is answered the same way and
  // not as a fit for the whole bank.
  const Case cases[] = {
    {"Keys - Tine Piano", "Keys - Tine Piano", ""},
    {"tine piano", "Keys - Tine Piano", ""},
    {"FELT", "Keys - Felt Piano", ""},
    {"keys - f", "Keys - Felt Piano", ""},
    {"Init", "Template - Init", ""},
    {"warm", "", "fits several presets: Bass - Warm Sub, Pad - Warm Strings"},
    {"Keys", "", "fits several presets: Keys - Felt Piano, Keys - Tine Piano"},
    {"tine pinao", "", "no preset 'tine pinao' in the bank; closest: Keys - Tine Piano"},
    {"Pad - Warm Stirngs", "", "closest: Pad - Warm Strings"},
    {"", "", "closest: "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.query);
    auto found = Kelmora::Render::findPreset(fakeBank, c.query);
    // An empty found string marks a query that must fail, and then answer is looked for inside the
    // error message.
    if (*c.found) {
      ASSERT_TRUE(found) << found.error();
      EXPECT_EQ(found->fullName, c.found);
    } else {
      ASSERT_FALSE(found) << found->fullName;
      EXPECT_NE(found.error().find(c.answer), std::string::npos) << found.error();
    }
  }
}

TEST(PresetLookup, AFileNameGivesCategoryAndName)
{
  struct Case {
    const char *path, *category, *name;
  };
  // The first " - " separates category and name, so later ones stay in the name: "FX - Up - Down"
  // gives "FX" and "Up - Down". With nothing before the separator the whole stem is the name.
  const Case cases[] = {
    {"/x/Keys - Tine Piano.vstpreset", "Keys", "Tine Piano"},
    {"My Sound.vstpreset", "", "My Sound"},
    {"FX - Up - Down.vstpreset", "FX", "Up - Down"},
    {" - Lost.vstpreset", "", " - Lost"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const auto name = Kelmora::Render::presetNameOf(c.path);
    EXPECT_EQ(name.category, c.category);
    EXPECT_EQ(name.name, c.name);
  }
}

TEST(PresetLookup, OnlyAReadableHigherVersionIsNewer)
{
  struct Case {
    const char *a, *b;
    bool newer;
  };
  const Case cases[] = {
    {"0.2.0", "0.1.0", true},  {"1.0.0", "0.9.9", true}, {"0.1.0.1", "0.1.0", true},
    {"0.1.0", "0.1.0", false}, {"0.1", "0.1.0", false},  {"0.1.0", "0.2.0", false},
    {"", "0.1.0", false},      {"2.x", "0.1.0", false},  {"10.0.0", "9.0.0", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Kelmora::Render::isNewerVersion(c.a, c.b), c.newer) << c.a << " against " << c.b;
}
