// Writing the rendered stereo sound.
#pragma once

#include "outputfile.hpp"
#include "outputformat.hpp"

#include <sndfile.h>

#include <memory>
#include <vector>

namespace Kelmora::Render {

// Stereo audio through libsndfile into an OutputFile, as WAV, FLAC or Ogg
// Vorbis. Integer formats are rounded to the nearest step and limited to
// the format's range, without dither, and no time stamp is written, so
// that the same render always gives the same bytes. A pipe gets a WAV
// header whose lengths say "unknown", as streamed WAV has.
class SoundWriter {
public:
  static Host::Result<std::unique_ptr<SoundWriter>> open(OutputFile &file, double sampleRate,
                                                         const OutputFormat &format);
  ~SoundWriter();

  Host::Status write(const float *left, const float *right, size_t frames);
  // Flushes and closes the sound file; the OutputFile is then committed.
  Host::Status close();
  size_t clippedSamples() const { return clipped_; }

private:
  SoundWriter(SNDFILE *file, SampleFormat format) : file_(file), format_(format) {}
  SNDFILE *file_;
  SampleFormat format_;
  size_t clipped_ = 0;
  std::vector<float> floats_;
  std::vector<int> ints_;
  std::vector<short> shorts_;
};

} // namespace Kelmora::Render
