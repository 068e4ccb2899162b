// The build tree installed under temporary prefixes, as a user installs it,
// with the build tree still in place: which bundle each renderer loads.

#include "wavfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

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
    if (!folder.empty()) fs::remove_all(folder);
  }

  int install(const std::string &prefix) const
  {
    return runProgram(KELMORA_CMAKE, {"--install", KELMORA_BUILD_DIR, "--prefix", prefix}).exitCode;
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

  const RunResult version = runProgram(renderer, {"--version"}, home);
  EXPECT_NE(version.out.find("bundle: " + bundle + "\n"), std::string::npos) << version.out;
  const RunResult built = runRender({"--version"}, home);
  EXPECT_NE(built.out.find("bundle: " KELMORA_BUNDLE "\n"), std::string::npos) << built.out;
  EXPECT_EQ(runProgram(renderer, {"--list-params"}, home).exitCode, 0);

  // What it loads is that bundle: broken, it is the one complained of.
  fs::copy_file(KELMORA_NOT_A_MODULE "/Contents/x86_64-linux/NotAModule.so",
                bundle + "/Contents/x86_64-linux/Kelmora.so", fs::copy_options::overwrite_existing);
  const RunResult broken = runProgram(renderer, {"--list-params"}, home);
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find(bundle), std::string::npos) << broken.err;

  // Without it, the user's VST 3 folder.
  fs::remove_all(bundle);
  fs::create_directories(folder + "/home/.vst3");
  fs::create_directory_symlink(KELMORA_BUNDLE, folder + "/home/.vst3/Kelmora.vst3");
  const RunResult user = runProgram(renderer, {"--version"}, home);
  EXPECT_NE(user.out.find("bundle: " + folder + "/home/.vst3/Kelmora.vst3\n"), std::string::npos)
      << user.out;
}

} // namespace
