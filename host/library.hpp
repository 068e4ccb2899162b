// The platform's shared libraries, as the host loads a module: dlopen on
// Linux (library_linux.cpp), LoadLibraryW on Windows (library_windows.cpp).
#pragma once

#include "result.hpp"

#include <string>

namespace Kelmora::Host {

// Where a bundle keeps the library for this platform:
// Name.vst3/Contents/<folder>/Name<extension>.
extern const char *const bundleArchitectureFolder;
extern const char *const bundleLibraryExtension;

// Loads the library at a UTF-8 path; the error names the path and the
// system's reason.
Result<void *> openLibrary(const std::string &path);
void *librarySymbol(void *library, const char *name);
void closeLibrary(void *library);

// The platform's module entry, after GetPluginFactory was found: Linux
// modules must have ModuleEntry (called with the library) and ModuleExit;
// on Windows InitDll and ExitDll are called where the module has them.
Status enterModule(void *library, const std::string &path);
void exitModule(void *library);

} // namespace Kelmora::Host
