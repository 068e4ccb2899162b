// The module's entry points on Windows: DllMain keeps the module's handle and
// folder, InitDll and ExitDll count the host's entries.
#include "moduleentry.hpp"
#include "moduleentry_windows.hpp"

#include <windows.h>

#include <cwchar>

namespace {

// Entry and exit come from the host's loading thread; the counter pairs them.
int moduleCounter = 0;
HINSTANCE instance = nullptr;
wchar_t directory[MAX_PATH] = {};

// The full path cut after its last backslash. A path of MAX_PATH characters
// or more comes back cut short, and its folder would be wrong: then the
// folder stays unknown.
void keepDirectory(HINSTANCE module)
{
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const wchar_t *lastSeparator = std::wcsrchr(path, L'\\');
  if (lastSeparator == nullptr) return;
  const size_t kept = size_t(lastSeparator - path) + 1;
  std::wmemcpy(directory, path, kept);
  directory[kept] = L'\0';
}

} // namespace

void *moduleHandle() { return instance; }

const wchar_t *moduleDirectory() { return directory; }

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
  if (reason == DLL_PROCESS_ATTACH) {
    instance = module;
    keepDirectory(module);
  }
  return TRUE;
}

KELMORA_EXPORT bool InitDll()
{
  if (++moduleCounter == 1) return InitModule();
  return true;
}

KELMORA_EXPORT bool ExitDll()
{
  // An exit without a matching entry is refused and leaves the counter at 0,
  // so that a later entry still runs the initialisation.
  if (moduleCounter <= 0) return false;
  if (--moduleCounter == 0) return DeinitModule();
  return true;
}

} // extern "C"
