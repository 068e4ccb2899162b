#pragma once

#include "outputfile.hpp"

#include <sndfile.h>

#include <memory>
#include <vector>

namespace Kelmora::Render {

enum class SampleFormat { float32, pcm24, pcm16 };

// Stereo WAV through libsndfile into an OutputFile. Integer formats are
// rounded to the nearest step and limited to the format's range, without
// dither, so that the same render always gives the same bytes.
class WavWriter {
public:
  static Host::Result<std::unique_ptr<WavWriter>> open(OutputFile &file, double sampleRate, SampleFormat format);
  ~WavWriter();

  Host::Status write(const float *left, const float *right, size_t frames);
  // Flushes and closes the sound file; the OutputFile is then committed.
  Host::Status close();
  size_t clippedSamples() const { return clipped_; }

private:
  WavWriter(SNDFILE *file, SampleFormat format) : file_(file), format_(format) {}
  SNDFILE *file_;
  SampleFormat format_;
  size_t clipped_ = 0;
  std::vector<float> floats_;
  std::vector<int> ints_;
  std::vector<short> shorts_;
};

} // namespace Kelmora::Render
