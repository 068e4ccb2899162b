// The bundle beside the renderer, in the user's folder or the system's.

#include "bundlesearch.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace Kelmora::Render {

namespace fs = std::filesystem;

namespace {

constexpr const char *bundleName = "Kelmora.vst3";
constexpr const char *moduleLibrary = "Contents/x86_64-linux/Kelmora.so";
constexpr const char *runningProgram = "/proc/self/exe";

// Compares device and inode, so links and different spellings of a path still match. A file that
// stat cannot reach matches nothing.
bool sameFile(const fs::path &a, const fs::path &b)
{
  struct stat first {
  }, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

std::vector<fs::path> bundleCandidates(const fs::path &builtRenderer, const fs::path &builtBundle)
{
  if (sameFile(runningProgram, builtRenderer)) return {builtBundle};
  std::vector<fs::path> candidates;
  std::error_code error;
  const fs::path self = fs::read_symlink(runningProgram, error);
  // Dropping the program's name and then its folder gives the prefix: /opt/k/bin/tool leads to
  // /opt/k/lib/vst3.
  if (!error) candidates.push_back(self.parent_path().parent_path() / "lib" / "vst3" / bundleName);
  // An empty HOME is treated like an unset one, as it would make the path relative to the working
  // directory.
  if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0')
    candidates.push_back(fs::path(home) / ".vst3" / bundleName);
  candidates.push_back(fs::path("/usr/lib/vst3") / bundleName);
  candidates.push_back(fs::path("/usr/local/lib/vst3") / bundleName);
  return candidates;
}

std::optional<fs::path> firstBundle(const std::vector<fs::path> &candidates)
{
  for (const auto &candidate : candidates) {
    std::error_code error;
    // Testing for the library passes over an empty or partial bundle folder. With the error
    // argument, an unreadable path counts as absent instead of throwing.
    if (fs::is_regular_file(candidate / moduleLibrary, error)) return candidate;
  }
  return std::nullopt;
}

} // namespace Kelmora::Render
