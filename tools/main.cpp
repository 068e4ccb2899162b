// kelmora-render: plays a MIDI file (or the built-in demo) through the
// Kelmora VST 3 module, loaded as a host loads it, into a WAV file.

#include "commandline.hpp"
#include "presetbank.hpp"
#include "renderjob.hpp"
#include "signals.hpp"

#include <cstdio>
#include <exception>
#include <string>

#ifndef KELMORA_VERSION
  // Lets --version print something when the build defines no version.
  #define KELMORA_VERSION "unknown"
#endif

using namespace Kelmora;
using namespace Kelmora::Render;

// Returns 2 for a refused command line, 1 for a missing bank or an exception, 0 after printing
// help, version or presets, and otherwise what run returns.
int main(int argc, char **argv)
{
  try {
    auto options = parseArguments(argc, argv);
    if (!options) {
      std::fprintf(stderr, "%s: error: %s\n", programName, options.error().c_str());
      return exitUsage;
    }
    if (options->help) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (options->version) {
      std::printf("%s %s\n", programName, KELMORA_VERSION);
      const auto bundle = bundlePath(*options);
      // A bundle that cannot be found is no failure here: its error text stands in for the path
      // and the status stays 0.
      std::printf("bundle: %s\n", bundle ? bundle->c_str() : bundle.error().c_str());
      return 0;
    }
    if (options->listPresets) {
      const std::string folder = Render::bankFolder();
      if (folder.empty()) {
        std::fprintf(stderr, "%s: error: no preset bank is installed\n", programName);
        return exitFailure;
      }
      std::fputs(Render::bankListing(Render::readBank(folder), folder).c_str(), stdout);
      return 0;
    }
    // Set up after the branches that just print, and before run starts its work.
    Render::endOnSignals(programName);
    return run(*options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: error: %s\n", programName, e.what());
    return exitFailure;
  }
}
