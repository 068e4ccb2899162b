/*
 * Turns what a user types for a preset into the path of a preset file, and prints a bank as text.
 * presetPath hands back a path or an existing file as it is; for other arguments it takes the
 * folder from bankFolder, loads it with readBank and lets findPreset match the name. An exact
 * match beats a prefix, and a single match is needed; otherwise the failure names the matches or
 * the closest presets. bankListing relies on the category order that readBank sorts into.
 */
#include "presetbank.hpp"

#include "editdistance.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#ifndef KELMORA_PRESET_FOLDER
  // A relative folder, so without a definition from the build it is looked up from the working
  // directory.
  #define KELMORA_PRESET_FOLDER "presets"
#endif

namespace Kelmora::Render {

namespace fs = std::filesystem;
using Host::Result;

namespace {

constexpr const char *presetExtension = ".vstpreset";
constexpr size_t suggestionCount = 3;

std::string lowerCase(std::string text)
{
  // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
  return text.compare(0, prefix.size(), prefix) == 0;
}

// How far a query is from a preset: its distance to the full name, to the
// name alone, or to the start of either (so that a mistyped prefix is close).
size_t distanceTo(const BankPreset &preset, const std::string &query)
{
  // The 1 added to the prefix distance ranks a matching start behind an equally close whole name.
  // For "sofp" and the name "soft pad" the whole name is 4 letters away and its start "soft" 1, so
  // the result is 2.
  size_t best = SIZE_MAX;
  for (const std::string &name : {lowerCase(preset.fullName), lowerCase(preset.name.name)})
    best = std::min(
      {best, editDistance(query, name), editDistance(query, name.substr(0, query.size())) + 1});
  return best;
}

std::string joined(const std::vector<const BankPreset *> &presets)
{
  std::string text;
  for (size_t i = 0; i < presets.size(); ++i) text += (i ? ", " : "") + presets[i]->fullName;
  return text;
}

std::vector<const BankPreset *> closest(const std::vector<BankPreset> &bank,
                                        const std::string &query)
{
  // The pointers lead into bank, which must outlive the result. The stable sort leaves equally
  // distant presets in bank order.
  std::vector<std::pair<size_t, const BankPreset *>> scored;
  for (const auto &preset : bank) scored.emplace_back(distanceTo(preset, query), &preset);
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<const BankPreset *> result;
  for (size_t i = 0; i < scored.size() && i < suggestionCount; ++i)
    result.push_back(scored[i].second);
  return result;
}

bool looksLikePath(const std::string &argument)
{
  // The length test comes first because the subtraction would wrap around for an argument shorter
  // than the extension.
  const size_t extension = std::string(presetExtension).size();
  return argument.find('/') != std::string::npos ||
         (argument.size() >= extension &&
          lowerCase(argument.substr(argument.size() - extension)) == presetExtension);
}

} // namespace

std::string bankFolder()
{
  std::error_code error;
  // Order matters: the first candidate that is a directory wins, even if it holds no presets. For
  // an executable PREFIX/bin/NAME the second is under PREFIX/share.
  std::vector<fs::path> candidates = {KELMORA_PRESET_FOLDER};
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error)
    candidates.push_back(self.parent_path().parent_path() / "share" / "vst3" / "presets" /
                         "Vornap" / "Kelmora");
  if (const char *home = std::getenv("HOME"))
    candidates.push_back(fs::path(home) / ".vst3" / "presets" / "Vornap" / "Kelmora");
  for (const auto &candidate : candidates)
    if (fs::is_directory(candidate, error)) return candidate.string();
  return "";
}

std::vector<BankPreset> readBank(const std::string &folder)
{
  std::vector<BankPreset> bank;
  std::error_code error;
  // The error code overloads keep a missing folder from throwing: the loop does not start and the
  // bank is empty.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path &path = it->path();
    if (lowerCase(path.extension().string()) != presetExtension || !it->is_regular_file(error))
      continue;
    bank.push_back({path.string(), path.stem().string(), presetNameOf(path.string())});
  }
  std::sort(bank.begin(), bank.end(), [](const BankPreset &a, const BankPreset &b) {
    return std::tie(a.name.category, a.name.name) < std::tie(b.name.category, b.name.name);
  });
  return bank;
}

Result<BankPreset> findPreset(const std::vector<BankPreset> &bank, const std::string &query)
{
  const std::string wanted = lowerCase(query);
  std::vector<const BankPreset *> exact, prefixed;
  for (const auto &preset : bank) {
    const std::string full = lowerCase(preset.fullName);
    const std::string name = lowerCase(preset.name.name);
    // An exact match is kept apart so that "Pad" can be chosen although "Pad Soft" starts with it
    // too. An empty query would be a prefix of every name, so it is barred from that test.
    if (wanted == full || wanted == name)
      exact.push_back(&preset);
    else if (!wanted.empty() && (startsWith(full, wanted) || startsWith(name, wanted)))
      prefixed.push_back(&preset);
  }
  const auto &found = exact.empty() ? prefixed : exact;
  if (found.size() == 1) return *found.front();
  if (found.size() > 1)
    return Result<BankPreset>::failure("'" + query + "' fits several presets: " + joined(found) +
                                       "; give more of the name");
  std::string message = "no preset '" + query + "' in the bank";
  if (!bank.empty()) message += "; closest: " + joined(closest(bank, wanted));
  return Result<BankPreset>::failure(message + " (--list-presets lists them all)");
}

Result<std::string> presetPath(const std::string &argument)
{
  std::error_code error;
  if (looksLikePath(argument) || fs::is_regular_file(argument, error)) return argument;
  const std::string folder = bankFolder();
  if (folder.empty())
    return Result<std::string>::failure("no preset file '" + argument +
                                        "', and no preset bank is installed");
  auto preset = findPreset(readBank(folder), argument);
  if (!preset) return preset.status();
  return preset->path;
}

std::string bankListing(const std::vector<BankPreset> &bank, const std::string &folder)
{
  std::string text;
  // Null until the first preset, so that an empty category also gets its heading.
  const std::string *category = nullptr;
  for (const auto &preset : bank) {
    if (category == nullptr || *category != preset.name.category) {
      category = &preset.name.category;
      text += (category->empty() ? "(no category)" : *category) + "\n";
    }
    text += "  " + preset.fullName + "\n";
  }
  return text + std::to_string(bank.size()) + " presets in " + folder + "\n";
}

} // namespace Kelmora::Render
