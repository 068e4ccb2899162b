// The Windows module entry points: InitDll and ExitDll count the host's
// entries; DllMain keeps the module's handle and folder. A test program is
// no DLL, so DllMain is called here as Windows calls it for a module.
#include "moduleentry.hpp"
#include "moduleentry_windows.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

extern "C" bool InitDll();
extern "C" bool ExitDll();
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID);

namespace {

TEST(ModuleEntry, CountsEntriesAndRefusesAnUnmatchedExit)
{
  EXPECT_FALSE(ExitDll());
  EXPECT_TRUE(InitDll());
  EXPECT_TRUE(InitDll());
  EXPECT_TRUE(ExitDll());
  EXPECT_TRUE(ExitDll());
  EXPECT_FALSE(ExitDll());
  // The refused exits did not push the count below zero.
  EXPECT_TRUE(InitDll());
  EXPECT_TRUE(ExitDll());
  EXPECT_FALSE(ExitDll());
}

TEST(ModuleEntry, DllMainKeepsTheHandleAndTheFolderWithItsBackslash)
{
  HINSTANCE self = GetModuleHandleW(nullptr);
  EXPECT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
  EXPECT_EQ(moduleHandle(), self);

  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(self, path, MAX_PATH), 0u);
  std::wstring expected(path);
  expected.erase(expected.rfind(L'\\') + 1);
  EXPECT_TRUE(expected == moduleDirectory());
  EXPECT_EQ(std::wstring(moduleDirectory()).back(), L'\\');
}

} // namespace
