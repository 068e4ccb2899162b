// The output's container and sample format, chosen from the file name and
// the format asked for.
#pragma once

#include "host/result.hpp"

#include <optional>
#include <string>

namespace Kelmora::Render {

enum class SampleFormat { float32, pcm24, pcm16 };
enum class Container { wav, flac, ogg };

struct OutputFormat {
  Container container = Container::wav;
  SampleFormat sample = SampleFormat::float32;
};

// The container follows the output name's extension (WAV for standard
// output and for a device or FIFO named without one); the sample format is the one asked for, or the container's own
// default: float for WAV, 24-bit for FLAC (which holds no floats). Ogg
// Vorbis has no sample format of its own, so none may be asked for.
Host::Result<OutputFormat> outputFormatFor(const std::string &path,
                                           std::optional<SampleFormat> requested);

// libsndfile's format word for it.
int soundFileFormat(const OutputFormat &format);

// "32-bit float WAV", "24-bit FLAC", "Ogg Vorbis" and so on, for the summary.
std::string describe(const OutputFormat &format);

} // namespace Kelmora::Render
