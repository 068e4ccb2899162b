// The Linux module entry points: ModuleEntry and ModuleExit count the host's
// entries and keep the handle it passes.
#include "moduleentry.hpp"

#include <gtest/gtest.h>

extern "C" bool ModuleEntry(void *sharedLibraryHandle);
extern "C" bool ModuleExit();

namespace {

TEST(ModuleEntry, CountsEntriesAndRefusesAnUnmatchedExit)
{
  int handle = 0;
  EXPECT_FALSE(ModuleExit());
  EXPECT_TRUE(ModuleEntry(&handle));
  EXPECT_EQ(moduleHandle(), &handle);
  EXPECT_TRUE(ModuleEntry(&handle));
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(moduleHandle(), &handle) << "still entered once";
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(moduleHandle(), nullptr);
  EXPECT_FALSE(ModuleExit());

  // The refused exits did not push the count below zero: a new entry is the first again.
  int other = 0;
  EXPECT_TRUE(ModuleEntry(&other));
  EXPECT_EQ(moduleHandle(), &other);
  EXPECT_TRUE(ModuleExit());
}

} // namespace
