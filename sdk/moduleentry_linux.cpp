// The module's entry points on Linux: ModuleEntry and ModuleExit.
#include "moduleentry.hpp"

namespace {
// Entry and exit come from the host's loading thread; the counter pairs them.
int moduleCounter = 0;
void *handle = nullptr;
} // namespace

void *moduleHandle() { return handle; }

extern "C" {

KELMORA_EXPORT bool ModuleEntry(void *sharedLibraryHandle)
{
  if (++moduleCounter == 1) {
    handle = sharedLibraryHandle;
    return InitModule();
  }
  return true;
}

KELMORA_EXPORT bool ModuleExit()
{
  // An exit without a matching entry is refused and leaves the counter at 0,
  // so that a later entry still runs the initialisation.
  if (moduleCounter <= 0) return false;
  if (--moduleCounter == 0) {
    handle = nullptr;
    return DeinitModule();
  }
  return true;
}

} // extern "C"
