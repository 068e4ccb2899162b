/*
 * Loads a shared library with the dynamic loader and runs the module's own entry and exit
 * functions. Entry follows loading, and exit must come before closeLibrary, because the exit
 * function's code lives in the library.
 */
#include "library.hpp"

#include <dlfcn.h>

namespace Kelmora::Host {

const char *const bundleArchitectureFolder = "x86_64-linux";
const char *const bundleLibraryExtension = ".so";

namespace {
using ModuleEntryFunction = bool (*)(void *);
using ModuleExitFunction = bool (*)();
} // namespace

Result<void *> openLibrary(const std::string &path)
{
  // Clears any earlier error, so that the text read after a failed dlopen belongs to this call.
  dlerror();
  // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL keeps
  // the module's symbols out of the lookup for libraries loaded later.
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = dlerror();
    return Result<void *>::failure("cannot load '" + path +
                                   "': " + (reason ? reason : "unknown error"));
  }
  return library;
}

void *librarySymbol(void *library, const char *name) { return dlsym(library, name); }

void closeLibrary(void *library) { dlclose(library); }

Status enterModule(void *library, const std::string &path)
{
  // Hosts refuse Linux modules without ModuleEntry and ModuleExit.
  auto entry = reinterpret_cast<ModuleEntryFunction>(librarySymbol(library, "ModuleEntry"));
  // ModuleExit is checked before the entry runs, so a module that could not be left is not
  // entered.
  if (entry == nullptr || librarySymbol(library, "ModuleExit") == nullptr)
    return Status::failure("'" + path + "' lacks ModuleEntry or ModuleExit");
  if (!entry(library)) return Status::failure("ModuleEntry of '" + path + "' failed");
  return Status::ok();
}

void exitModule(void *library)
{
  if (auto exit = reinterpret_cast<ModuleExitFunction>(librarySymbol(library, "ModuleExit")))
    exit();
}

} // namespace Kelmora::Host
