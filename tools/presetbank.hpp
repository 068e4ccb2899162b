// The factory bank: the presets of one folder, found by name and listed by
// category, for --preset NAME and --list-presets.
#pragma once

#include "presets.hpp"

#include "host/result.hpp"

#include <string>
#include <vector>

namespace Kelmora::Render {

struct BankPreset {
  std::string path;
  std::string fullName; // the file name without ".vstpreset": "Category - Name"
  PresetName name;
};

// The bank's folder: the repository's presets/ for a renderer run where it
// was built, else the one installed beside it (PREFIX/share/vst3/presets/
// Vornap/Kelmora), else the user's (~/.vst3/presets/Vornap/Kelmora). Empty
// when none exists.
std::string bankFolder();

// The .vstpreset files of a folder, by category and then name.
std::vector<BankPreset> readBank(const std::string &folder);

// The preset a name means, ignoring case: the full name or the name after
// the category, or a prefix of either that fits one preset only. A name
// that fits none is answered with the closest, one that fits several with
// those it fits.
Host::Result<BankPreset> findPreset(const std::vector<BankPreset> &bank, const std::string &query);

// The file --preset means: a path as given when it names a file or looks
// like one (it has a "/" or ends in ".vstpreset"), otherwise a preset of the
// bank.
Host::Result<std::string> presetPath(const std::string &argument);

// The presets by category, as --list-presets prints them.
std::string bankListing(const std::vector<BankPreset> &bank, const std::string &folder);

} // namespace Kelmora::Render
