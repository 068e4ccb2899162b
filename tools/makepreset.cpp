// kelmora-makepreset: writes a factory preset's .vstpreset from its source
// text (presetsource.hpp), named "Category - Name.vstpreset".

#include "presets.hpp"
#include "presetsource.hpp"

#include "fuids.hpp"

#include <cstdio>
#include <exception>

// Exits with 2 for a wrong number of arguments and with 1 when reading or writing fails, so a
// build step can stop on it.
int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fputs("usage: kelmora-makepreset SOURCE.txt \"Category - Name.vstpreset\"\n", stderr);
    return 2;
  }
  try {
    auto source = Kelmora::Render::readPresetSource(argv[1]);
    if (!source) {
      std::fprintf(stderr, "kelmora-makepreset: error: %s\n", source.error().c_str());
      return 1;
    }
    // A TUID is a plain array of 16 bytes, which toTUID fills in place.
    Steinberg::TUID processorClass;
    Steinberg::Synth::ProcessorUID.toTUID(processorClass);
    if (auto status = Kelmora::Render::writePreset(argv[2], processorClass, source->state);
        !status) {
      std::fprintf(stderr, "kelmora-makepreset: error: %s\n", status.error().c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception &e) {
    // Reports exceptions in the same form as the failures returned as values.
    std::fprintf(stderr, "kelmora-makepreset: error: %s\n", e.what());
    return 1;
  }
}
