// The roaming application-data folder on Windows: %AppData%.
#include "style.hpp"

#include <cstdlib>
#include <iostream>

namespace Steinberg {
namespace Vst {

namespace fs = std::filesystem;

// Read as UTF-16, so that a folder under a user name outside the ANSI code
// page is found too. An empty variable counts as unset.
fs::path roamingFolder()
{
  const wchar_t *appData = _wgetenv(L"AppData");
  if (appData != nullptr && *appData != L'\0') return appData;
  std::cerr << "%AppData% is empty.\n";
  return {};
}

} // namespace Vst
} // namespace Steinberg
