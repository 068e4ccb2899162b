// Writes the fixed renders of every engine build to the file named by its
// argument: first whether the maths library may use FMA here, then per
// build its name, its sample count and the samples.
#include "probe_render.hpp"

#include <cstdio>

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE *file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const uint32_t fma = libraryUsesFma() ? 1 : 0;
  std::fwrite(&fma, sizeof fma, 1, file);
  for (const auto &render : renderEveryBuild()) {
    std::fprintf(file, "%s\n", render.build.c_str());
    const uint64_t count = render.samples.size();
    std::fwrite(&count, sizeof count, 1, file);
    std::fwrite(render.samples.data(), sizeof(float), render.samples.size(), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
