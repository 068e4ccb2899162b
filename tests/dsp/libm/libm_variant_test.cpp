// Renders do not depend on which variant of the C library's maths functions
// runs: with FMA the library picks other code at run time. The engine has
// its own logf, exp2f, exp10f and cos (portablemath.hpp) and the parameter
// curves their own pow and log (portablepow.hpp); this keeps any other use of
// the library from slipping back in unnoticed. Every engine build renders
// a few notes here and again in a child process whose library is told the
// CPU has no FMA, AVX2 or AVX-512; the samples must be identical bit for bit.
#include "probe_render.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern char **environ;

namespace {

const char *const noFmaTunables = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F";

struct ChildRenders {
  bool usesFma = true;
  std::vector<ProbeRender> renders;
};

// Runs the probe with the tunables added to this process's environment.
int runProbe(const std::string &output)
{
  std::vector<char *> env;
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) env.push_back(*e);
  env.push_back(const_cast<char *>(noFmaTunables));
  env.push_back(nullptr);
  std::string program = KELMORA_RENDER_PROBE;
  char *argv[] = {program.data(), const_cast<char *>(output.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, env.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildRenders readProbe(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  ChildRenders child;
  uint32_t fma = 1;
  in.read(reinterpret_cast<char *>(&fma), sizeof fma);
  child.usesFma = fma != 0;
  ProbeRender render;
  while (std::getline(in, render.build)) {
    uint64_t count = 0;
    in.read(reinterpret_cast<char *>(&count), sizeof count);
    render.samples.resize(count);
    in.read(reinterpret_cast<char *>(render.samples.data()),
            std::streamsize(count * sizeof(float)));
    if (!in) break;
    child.renders.push_back(render);
  }
  return child;
}

TEST(MathLibraryVariants, RendersAreIdenticalWithoutFmaVariants)
{
  if (!libraryUsesFma()) GTEST_SKIP() << "the maths library uses no FMA variants on this CPU";
  const std::string output = testing::TempDir() + "kelmora_probe_" + std::to_string(getpid());
  ASSERT_EQ(runProbe(output), 0);
  const ChildRenders child = readProbe(output);
  std::remove(output.c_str());
  ASSERT_FALSE(child.usesFma) << "the tunables did not take FMA away from the child";

  const std::vector<ProbeRender> here = renderEveryBuild();
  ASSERT_EQ(child.renders.size(), here.size());
  for (size_t b = 0; b < here.size(); ++b) {
    SCOPED_TRACE(here[b].build);
    ASSERT_EQ(child.renders[b].build, here[b].build);
    ASSERT_EQ(child.renders[b].samples.size(), here[b].samples.size());
    float peak = 0.0f;
    for (float s : here[b].samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 1e-3f) << "the notes did not sound";
    EXPECT_EQ(std::memcmp(child.renders[b].samples.data(), here[b].samples.data(),
                          here[b].samples.size() * sizeof(float)),
              0);
  }
}

} // namespace
