/*
 * Loads a DLL through the wide-character API while callers keep to UTF-8: paths are converted on
 * the way in and system error texts on the way out. InitDll runs after loading and ExitDll must
 * run before unloading, while the library's code is still mapped; a module may lack either.
 */
#include "library.hpp"

#include <windows.h>

namespace Kelmora::Host {

const char *const bundleArchitectureFolder = "x86_64-win";
const char *const bundleLibraryExtension = ".vst3";

namespace {

using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();

// UTF-8 to the UTF-16 that the wide API takes, with Windows separators.
std::wstring widePath(const std::string &path)
{
  // The first call only measures and the second fills a string of that size. The source length is
  // passed explicitly, so no terminator is counted: "C:/a" gives length 4, and the loop below then
  // turns its slash round.
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), length);
  for (wchar_t &c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

std::string utf8(const wchar_t *text, int length)
{
  // The same two passes as in widePath, in the other direction.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// The system's text for an error code, without its line break.
std::string describeError(DWORD error)
{
  wchar_t *text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, hence the cast of a pointer to a pointer, and LocalFree has to release it. If the
  // system has no text for the code, length is 0 and code 5 would read "error 5".
  const DWORD length = FormatMessageW(
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
    nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string reason = length > 0 ? utf8(text, int(length)) : "error " + std::to_string(error);
  LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
    reason.pop_back();
  return reason;
}

} // namespace

Result<void *> openLibrary(const std::string &path)
{
  // No message box for a library that cannot be loaded: the host runs
  // unattended, and the reason goes into the error instead.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE library = LoadLibraryW(widePath(path).c_str());
  // Read before the error mode is restored, since a further system call may overwrite the thread's
  // last error.
  const DWORD error = GetLastError();
  SetThreadErrorMode(previousMode, nullptr);
  if (library == nullptr)
    return Result<void *>::failure("cannot load '" + path + "': " + describeError(error));
  return static_cast<void *>(library);
}

void *librarySymbol(void *library, const char *name)
{
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }

Status enterModule(void *library, const std::string &path)
{
  auto initDll = reinterpret_cast<InitDllFunction>(librarySymbol(library, "InitDll"));
  // A module without InitDll counts as entered; only one whose InitDll returns false is refused.
  if (initDll != nullptr && !initDll()) return Status::failure("InitDll of '" + path + "' failed");
  return Status::ok();
}

void exitModule(void *library)
{
  if (auto exitDll = reinterpret_cast<ExitDllFunction>(librarySymbol(library, "ExitDll")))
    exitDll();
}

} // namespace Kelmora::Host
