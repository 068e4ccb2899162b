// A fixed few-note render through every engine build this CPU can run, the
// same in the test process and in a child process started with other maths
// library variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProbeRender {
  std::string build;
  std::vector<float> samples; // left and right, frame after frame
};

// One render per engine build the CPU supports, in a fixed order.
std::vector<ProbeRender> renderEveryBuild();

// Whether the C library's maths functions may pick their FMA variants in
// this process (its view of the CPU, after any tunables).
bool libraryUsesFma();
