// Sound files of every output type, and streamed WAV for pipes.

#include "soundwriter.hpp"

#include <cmath>
#include <cstring>
#include <memory>

namespace Kelmora::Render {

using Host::Result;
using Host::Status;

namespace {

constexpr size_t chunkFrames = 4096;

// Rounds x·(2^(bits−1) − 1) to the nearest integer, limited to the format.
template<int bits> long quantise(float x, size_t &clipped)
{
  constexpr double top = double((1L << (bits - 1)) - 1);
  constexpr double bottom = -double(1L << (bits - 1));
  double scaled = std::nearbyint(double(x) * top);
  if (!(scaled <= top)) { // also catches NaN
    ++clipped;
    scaled = std::isnan(scaled) ? 0.0 : top;
  } else if (scaled < bottom) {
    ++clipped;
    scaled = bottom;
  }
  return long(scaled);
}

constexpr int channels = 2;
constexpr uint32_t unknownLength = 0xFFFFFFFF;
constexpr uint16_t wavePcm = 1;
constexpr uint16_t waveFloat = 3;

void putLittleEndian(std::vector<uint8_t> &out, uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The header of a WAV stream: the RIFF and data lengths cannot be known
// before the end, so they hold the largest value, which readers of streamed
// WAV take as "up to the end of the data".
std::vector<uint8_t> streamedWavHeader(int sampleRate, SampleFormat format)
{
  const uint16_t bits = format == SampleFormat::pcm16   ? 16
                        : format == SampleFormat::pcm24 ? 24
                                                        : 32;
  const uint16_t blockAlign = uint16_t(channels * bits / 8);
  std::vector<uint8_t> out;
  auto tag = [&](const char *text) { out.insert(out.end(), text, text + 4); };
  tag("RIFF");
  putLittleEndian(out, unknownLength, 4);
  tag("WAVE");
  const bool floatingPoint = format == SampleFormat::float32;
  tag("fmt ");
  putLittleEndian(out, floatingPoint ? 18 : 16, 4); // float carries an empty extension
  putLittleEndian(out, format == SampleFormat::float32 ? waveFloat : wavePcm, 2);
  putLittleEndian(out, channels, 2);
  putLittleEndian(out, uint32_t(sampleRate), 4);
  putLittleEndian(out, uint32_t(sampleRate) * blockAlign, 4);
  putLittleEndian(out, blockAlign, 2);
  putLittleEndian(out, bits, 2);
  if (floatingPoint) putLittleEndian(out, 0, 2);
  tag("data");
  putLittleEndian(out, unknownLength, 4);
  return out;
}

} // namespace

Result<std::unique_ptr<SoundWriter>> SoundWriter::open(OutputFile &file, double sampleRate,
                                                       const OutputFormat &format)
{
  using Opened = Result<std::unique_ptr<SoundWriter>>;
  SF_INFO info{};
  info.samplerate = int(std::lround(sampleRate));
  info.channels = channels;
  info.format = soundFileFormat(format);
  if (format.container == Container::wav && !file.seekable()) {
    // libsndfile writes WAV only where it can go back to finish the header;
    // a pipe gets the streamed header, then the samples as they come.
    const auto header = streamedWavHeader(info.samplerate, format.sample);
    if (auto status = file.write(header.data(), header.size()); !status) return status;
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | (info.format & SF_FORMAT_SUBMASK);
  }
  SNDFILE *sound = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_TRUE);
  if (sound == nullptr)
    return Opened::failure("cannot start '" + file.path() + "' as " + describe(format) + ": " +
                           sf_strerror(nullptr));
  file.releaseDescriptor();
  // The peak chunk carries a time stamp; without it renders are reproducible.
  sf_command(sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  auto writer = std::unique_ptr<SoundWriter>(new SoundWriter(sound, format.sample));
  writer->floats_.resize(chunkFrames * 2);
  writer->ints_.resize(chunkFrames * 2);
  writer->shorts_.resize(chunkFrames * 2);
  return writer;
}

SoundWriter::~SoundWriter()
{
  if (file_ != nullptr) sf_close(file_);
}

Status SoundWriter::write(const float *left, const float *right, size_t frames)
{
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
    if (written != sf_count_t(n))
      return Status::failure(std::string("cannot write the sound file: ") + sf_strerror(file_));
    left += n;
    right += n;
    frames -= n;
  }
  return Status::ok();
}

Status SoundWriter::close()
{
  sf_write_sync(file_);
  const int error = sf_close(file_);
  file_ = nullptr;
  if (error != 0)
    return Status::failure(std::string("cannot finish the sound file: ") + sf_error_number(error));
  return Status::ok();
}

} // namespace Kelmora::Render
