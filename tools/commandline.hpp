// The renderer's command line: its options, the help text, and the parsing
// that checks the options against each other.
#pragma once

#include "outputformat.hpp"

#include "host/result.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Kelmora::Render {

constexpr const char *programName = "kelmora-render";
constexpr int exitFailure = 1;
constexpr int exitUsage = 2; // a command line that cannot be run

struct Options {
  std::string midiFile;
  bool demo = false;
  std::string phrase;
  std::string output;
  std::string plugin; // empty: the one bundleCandidates finds
  double sampleRate = 48000.0;
  long blockSize = 512;
  double tailSeconds = 10.0;
  bool tailGiven = false;
  std::optional<double> lengthSeconds;
  std::optional<Render::SampleFormat> format;
  std::vector<std::string> settings;
  std::string automation;
  std::string preset;
  std::string savePreset;
  std::string editorPng;
  double editorScale = 1;
  bool listParams = false;
  bool listPresets = false;
  bool json = false;
  bool quiet = false;
  bool version = false;
  bool help = false;
};

extern const char *const usage;

Host::Result<Options> parseArguments(int argc, char **argv);

} // namespace Kelmora::Render
