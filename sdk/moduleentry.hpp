// The module's entry points on Linux. Only these and GetPluginFactory leave
// the module; everything else is built with hidden visibility.
#pragma once

#define KELMORA_EXPORT __attribute__((visibility("default")))

// Run once when the module's entry count goes from 0 to 1, and once when it
// falls back to 0. The module defines them; returning false fails the call.
bool InitModule();
bool DeinitModule();

// The handle the host passed to ModuleEntry, while the module is entered.
void *moduleHandle();

extern "C" {
KELMORA_EXPORT bool ModuleEntry(void *sharedLibraryHandle);
KELMORA_EXPORT bool ModuleExit();
}
