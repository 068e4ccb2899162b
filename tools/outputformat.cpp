// The output's container and sample format, from its name and --format.

#include "outputformat.hpp"

#include "outputfile.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sndfile.h>
#include <sys/stat.h>

namespace Kelmora::Render {

using Host::Result;

namespace {

// The name is in lower case with its dot, the form the lowered extension of a path is compared in.
struct Extension {
  const char *name;
  Container container;
};
constexpr Extension extensions[] = {
  {".wav", Container::wav}, {".flac", Container::flac}, {".ogg", Container::ogg}};

// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// above 127 are where char is signed.
std::string lowerCase(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

const char *sampleFormatName(SampleFormat format)
{
  switch (format) {
  case SampleFormat::pcm24: return "24-bit";
  case SampleFormat::pcm16: return "16-bit";
  default: return "32-bit float";
  }
}

} // namespace

// Settles the container first, then the sample format, since the container decides both the
// default and what may be asked for. Standard output skips the name check and keeps the WAV that
// OutputFormat starts with.
Result<OutputFormat> outputFormatFor(const std::string &path, std::optional<SampleFormat> requested)
{
  OutputFormat format;
  if (path != OutputFile::standardOutput) {
    // "Song.WAV" gives ".wav". A name that is nothing but ".wav" has no extension for
    // std::filesystem and matches none.
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    auto known = std::find_if(std::begin(extensions), std::end(extensions),
                              [&](const Extension &e) { return extension == e.name; });
    // A device or FIFO without a known extension gets WAV, as standard output does.
    struct stat existing {};
    // False for a path that does not exist and for a folder, so both need a known extension to get
    // past this function.
    const bool special = stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
                         !S_ISDIR(existing.st_mode);
    // A known extension wins for devices too: a FIFO named "x.flac" gets FLAC.
    if (known != std::end(extensions)) {
      format.container = known->container;
    } else if (!special) {
      std::string list;
      // Builds ".wav, .flac, .ogg" from the table, so a new row shows up in the message by itself.
      for (const auto &e : extensions) list += std::string(list.empty() ? "" : ", ") + e.name;
      return Result<OutputFormat>::failure("cannot tell the file type of '" + path +
                                           "' from its name: end it in " + list +
                                           ", or give - for WAV on standard output");
    }
  }
  switch (format.container) {
  case Container::wav: format.sample = requested.value_or(SampleFormat::float32); break;
  case Container::flac:
    format.sample = requested.value_or(SampleFormat::pcm24);
    // The default is 24-bit, so only an explicit request for float ends up here.
    if (format.sample == SampleFormat::float32)
      return Result<OutputFormat>::failure(
        "FLAC holds no floating-point samples: give --format pcm24 or pcm16");
    break;
  case Container::ogg:
    // Without a request the sample field keeps its initial float32, which soundFileFormat and
    // describe both ignore for Ogg.
    if (requested)
      return Result<OutputFormat>::failure("Ogg Vorbis has no sample format: leave out --format");
    break;
  }
  return format;
}

// The word is a container constant combined with a sample encoding. Vorbis is itself the encoding,
// so the sample constant worked out first goes unused for Ogg.
int soundFileFormat(const OutputFormat &format)
{
  const int sample = format.sample == SampleFormat::float32 ? SF_FORMAT_FLOAT
                     : format.sample == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                            : SF_FORMAT_PCM_16;
  switch (format.container) {
  case Container::flac: return SF_FORMAT_FLAC | sample;
  case Container::ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  default: return SF_FORMAT_WAV | sample;
  }
}

std::string describe(const OutputFormat &format)
{
  switch (format.container) {
  case Container::flac: return std::string(sampleFormatName(format.sample)) + " FLAC";
  case Container::ogg: return "Ogg Vorbis";
  default: return std::string(sampleFormatName(format.sample)) + " WAV";
  }
}

} // namespace Kelmora::Render
