// What the module's entry points share on every platform. Only the
// platform's entry points (moduleentry_linux.cpp, moduleentry_windows.cpp)
// and GetPluginFactory leave the module; everything else is built with
// hidden visibility.
#pragma once

#include "pluginterfaces/base/fplatform.h"

#define KELMORA_EXPORT SMTG_EXPORT_SYMBOL

// Run once when the module's entry count goes from 0 to 1, and once when it
// falls back to 0. The module defines them; returning false fails the call.
bool InitModule();
bool DeinitModule();

// The module's own handle: on Linux the one the host passed to ModuleEntry,
// while the module is entered; on Windows the module's instance handle.
void *moduleHandle();
