// The roaming application-data folder on Linux: the XDG configuration folder.
#include "style.hpp"

#include <cstdlib>
#include <iostream>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset.
const char *environment(const char *name)
{
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

// As the XDG base-directory rules say, a relative XDG_CONFIG_HOME is ignored.
fs::path roamingFolder()
{
  if (const char *config = environment("XDG_CONFIG_HOME");
      config != nullptr && fs::path(config).is_absolute())
    return config;
  if (const char *home = environment("HOME")) return fs::path(home) / ".config";
  std::cerr << "%AppData% is empty.\n";
  return {};
}

} // namespace Vst
} // namespace Steinberg
