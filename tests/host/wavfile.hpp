// Reading rendered files and running the renderer, for the tests.
#pragma once

#include <string>
#include <vector>

// Test helpers: reading a rendered file and running the renderer.

struct Audio {
  int sampleRate = 0;
  int channels = 0;
  int format = 0; // libsndfile's format word
  std::vector<float> left, right;
};

// Reads a WAV file; false when it cannot be read.
bool readWav(const std::string &path, Audio &audio);

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program with the arguments (and an environment assignment
// NAME=VALUE if given); standard output and error are captured separately.
RunResult runProgram(const std::string &program, const std::vector<std::string> &arguments,
                     const std::string &environment = {});
// The same for the kelmora-render of the build tree.
RunResult runRender(const std::vector<std::string> &arguments, const std::string &environment = {});

// A fresh, empty folder under the system's temporary folder.
std::string makeTemporaryFolder();
// The names of the entries in a folder.
std::vector<std::string> listFolder(const std::string &path);
void writeFile(const std::string &path, const std::vector<unsigned char> &bytes);
std::vector<unsigned char> readFile(const std::string &path);
