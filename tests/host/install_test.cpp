// The build tree installed under temporary prefixes, as a user installs it,
// with the build tree still in place: which bundle each renderer loads, and
// that uninstalling takes back exactly what the installs put in place.

#include "wavfile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own, which holds the prefixes, the home folder and the
// install record, and is deleted afterwards.
class Install : public ::testing::Test {
protected:
  void SetUp() override
  {
#ifndef KELMORA_HAVE_BUNDLE
    GTEST_SKIP() << "the build has no Kelmora bundle target";
#endif
    folder = makeTemporaryFolder();
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override
  {
    // The name is empty when SetUp skipped before making the folder or failed to make one, and
    // then there is nothing to delete.
    if (!folder.empty()) fs::remove_all(folder);
  }

  // The test keeps its own install record, apart from the build tree's.
  std::string record() const { return "KELMORA_INSTALL_RECORD=" + folder + "/record.txt"; }

  int install(const std::string &prefix) const
  {
    // Passing the record's path here and in uninstall() is what ties the two together: uninstall()
    // is given no prefix and so relies on the record to know where the installs went.
    return runProgram(KELMORA_CMAKE, {"--install", KELMORA_BUILD_DIR, "--prefix", prefix}, record())
      .exitCode;
  }

  int uninstall() const
  {
    return runProgram(KELMORA_CMAKE, {"--build", KELMORA_BUILD_DIR, "--target", "uninstall"},
                      record())
      .exitCode;
  }

  // Every file and folder below the test's folder, as relative paths.
  std::vector<std::string> everything() const
  {
    // Folders are listed as well as files, so empty ones left behind show up.
    std::vector<std::string> paths;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
      paths.push_back(fs::relative(entry.path(), folder).string());
    // The iterator's order is unspecified, and the lists are compared element by element.
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  std::string folder;
};

TEST_F(Install, TheInstalledRendererLoadsTheBundleInstalledWithIt)
{
  const std::string prefix = folder + "/prefix";
  ASSERT_EQ(install(prefix), 0);
  const std::string renderer = prefix + "/bin/kelmora-render";
  const std::string bundle = prefix + "/lib/vst3/Kelmora.vst3";
  // A home of its own: no bundle a user installed is found.
  const std::string home = "HOME=" + folder + "/home";

  // The line break is part of the match, so a longer path that merely begins with the bundle's
  // does not pass.
  const RunResult version = runProgram(renderer, {"--version"}, home);
  EXPECT_NE(version.out.find("bundle: " + bundle + "\n"), std::string::npos) << version.out;
  // The build tree's own renderer has to go on reporting the build tree's bundle after the
  // install.
  const RunResult built = runRender({"--version"}, home);
  EXPECT_NE(built.out.find("bundle: " KELMORA_BUNDLE "\n"), std::string::npos) << built.out;
  EXPECT_EQ(runProgram(renderer, {"--list-params"}, home).exitCode, 0);

  // What it loads is that bundle: broken, it is the one complained of.
  fs::copy_file(KELMORA_NOT_A_MODULE "/Contents/x86_64-linux/NotAModule.so",
                bundle + "/Contents/x86_64-linux/Kelmora.so", fs::copy_options::overwrite_existing);
  // The same command succeeded above with the intact library, so exit code 1 comes from the
  // replaced one.
  const RunResult broken = runProgram(renderer, {"--list-params"}, home);
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find(bundle), std::string::npos) << broken.err;

  // Without it, the user's VST 3 folder.
  fs::remove_all(bundle);
  fs::create_directories(folder + "/home/.vst3");
  // A link to the build tree's bundle is enough; the path reported must be the link's, not its
  // target's.
  fs::create_directory_symlink(KELMORA_BUNDLE, folder + "/home/.vst3/Kelmora.vst3");
  const RunResult user = runProgram(renderer, {"--version"}, home);
  EXPECT_NE(user.out.find("bundle: " + folder + "/home/.vst3/Kelmora.vst3\n"), std::string::npos)
    << user.out;
}

TEST_F(Install, UninstallRemovesWhatEveryInstallPutInPlaceAndNothingElse)
{
  // The first prefix already holds unrelated files in the shared folders, while the second does
  // not exist until the install creates it.
  const std::string first = folder + "/first", second = folder + "/second";
  fs::create_directories(first + "/bin");
  writeFile(first + "/bin/other-tool", {1});
  fs::create_directories(first + "/lib/vst3/Other.vst3");
  writeFile(first + "/lib/vst3/Other.vst3/other.so", {1});
  ASSERT_EQ(install(first), 0);
  ASSERT_EQ(install(second), 0);
  // Installing to the first prefix again after the second checks that the record adds up over
  // several installs, repeated ones included.
  ASSERT_EQ(install(first), 0);
  for (const auto &prefix : {first, second}) {
    EXPECT_TRUE(fs::exists(prefix + "/bin/kelmora-render")) << prefix;
    EXPECT_TRUE(fs::exists(prefix + "/lib/vst3/Kelmora.vst3/Contents/x86_64-linux/Kelmora.so"))
      << prefix;
    EXPECT_TRUE(fs::exists(prefix + "/share/vst3/presets/Vornap/Kelmora/Template - Init.vstpreset"))
      << prefix;
  }

  ASSERT_EQ(uninstall(), 0);
  // The renderer, the bundle and the Vornap preset folder go. Shared folders such as lib/vst3
  // stay, even under the second prefix, where the installs created them and they are now empty.
  const std::vector<std::string> left = {"first",
                                         "first/bin",
                                         "first/bin/other-tool",
                                         "first/lib",
                                         "first/lib/vst3",
                                         "first/lib/vst3/Other.vst3",
                                         "first/lib/vst3/Other.vst3/other.so",
                                         "first/share",
                                         "first/share/vst3",
                                         "first/share/vst3/presets",
                                         "second",
                                         "second/bin",
                                         "second/lib",
                                         "second/lib/vst3",
                                         "second/share",
                                         "second/share/vst3",
                                         "second/share/vst3/presets"};
  EXPECT_EQ(everything(), left) << "the record goes too";
  EXPECT_EQ(uninstall(), 0) << "a second uninstall finds nothing to do";
}

} // namespace
