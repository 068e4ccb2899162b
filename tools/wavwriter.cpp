/*
 * Interleaves separate left and right samples in chunks, converts them to the chosen sample format
 * and passes them to libsndfile. The writer owns the sound handle from open on; write may be
 * called repeatedly until close, which clears the handle. Only close reports an error in finishing
 * the file, as the destructor discards it.
 */
#include "wavwriter.hpp"

#include <cmath>
#include <memory>

namespace Kelmora::Render {

using Host::Result;
using Host::Status;

namespace {

constexpr size_t chunkFrames = 4096;

// Rounds x·(2^(bits−1) − 1) to the nearest integer, limited to the format.
template <int bits> long quantise(float x, size_t &clipped) {
  // For 16 bits the range is -32768 to 32767, and an input of -1.0 gives -32767.
  constexpr double top = double((1L << (bits - 1)) - 1);
  constexpr double bottom = -double(1L << (bits - 1));
  // Rounding comes before the range check, so 1.00001 at 16 bits becomes 32767 and does not count
  // as clipped.
  double scaled = std::nearbyint(double(x) * top);
  if (!(scaled <= top)) { // also catches NaN
    ++clipped;
    // NaN becomes silence and positive infinity full scale; both count as clipped.
    scaled = std::isnan(scaled) ? 0.0 : top;
  } else if (scaled < bottom) {
    ++clipped;
    scaled = bottom;
  }
  return long(scaled);
}

} // namespace

Result<std::unique_ptr<WavWriter>> WavWriter::open(OutputFile &file, double sampleRate, SampleFormat format) {
  SF_INFO info{};
  info.samplerate = int(std::lround(sampleRate));
  info.channels = 2;
  info.format = SF_FORMAT_WAV | (format == SampleFormat::float32 ? SF_FORMAT_FLOAT
                                 : format == SampleFormat::pcm24 ? SF_FORMAT_PCM_24
                                                                 : SF_FORMAT_PCM_16);
  // SF_TRUE makes sf_close close the descriptor as well.
  SNDFILE *sound = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_TRUE);
  if (sound == nullptr)
    return Result<std::unique_ptr<WavWriter>>::failure(std::string("cannot start the WAV file: ") + sf_strerror(nullptr));
  // The descriptor now belongs to libsndfile; with two owners it would be closed twice.
  file.releaseDescriptor();
  auto writer = std::unique_ptr<WavWriter>(new WavWriter(sound, format));
  // Room for a full chunk of two channels, 8192 samples, so write never has to resize.
  writer->floats_.resize(chunkFrames * 2);
  writer->ints_.resize(chunkFrames * 2);
  writer->shorts_.resize(chunkFrames * 2);
  return writer;
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) sf_close(file_);
}

Status WavWriter::write(const float *left, const float *right, size_t frames) {
  while (frames > 0) {
    const size_t n = frames < chunkFrames ? frames : chunkFrames;
    sf_count_t written = 0;
    switch (format_) {
    case SampleFormat::float32:
      for (size_t i = 0; i < n; ++i) {
        floats_[2 * i] = left[i];
        floats_[2 * i + 1] = right[i];
      }
      written = sf_writef_float(file_, floats_.data(), sf_count_t(n));
      break;
    case SampleFormat::pcm24:
      // libsndfile keeps the upper 24 bits of a 32-bit integer.
      for (size_t i = 0; i < n; ++i) {
        // Multiplying by 256 moves the 24-bit value into the upper bits; the largest, 8388607,
        // becomes 2147483392 and still fits an int.
        ints_[2 * i] = int(quantise<24>(left[i], clipped_) * 256);
        ints_[2 * i + 1] = int(quantise<24>(right[i], clipped_) * 256);
      }
      written = sf_writef_int(file_, ints_.data(), sf_count_t(n));
      break;
    case SampleFormat::pcm16:
      for (size_t i = 0; i < n; ++i) {
        shorts_[2 * i] = short(quantise<16>(left[i], clipped_));
        shorts_[2 * i + 1] = short(quantise<16>(right[i], clipped_));
      }
      written = sf_writef_short(file_, shorts_.data(), sf_count_t(n));
      break;
    }
    // A short write counts as a failure; chunks before it have already been handed over.
    if (written != sf_count_t(n)) return Status::failure(std::string("cannot write the WAV file: ") + sf_strerror(file_));
    left += n;
    right += n;
    frames -= n;
  }
  return Status::ok();
}

Status WavWriter::close() {
  sf_write_sync(file_);
  const int error = sf_close(file_);
  // Cleared even when closing failed, so that the destructor does not close the handle again.
  file_ = nullptr;
  if (error != 0) return Status::failure(std::string("cannot finish the WAV file: ") + sf_error_number(error));
  return Status::ok();
}

} // namespace Kelmora::Render
