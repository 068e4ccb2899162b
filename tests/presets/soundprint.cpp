/*
 * Reduces a mono signal to a list of band levels and measures how far two such lists lie apart.
 * soundPrintOf steps through the signal in half-overlapping frames, has bandPowers window and
 * transform each one, and adds the powers to the stretch in which the frame starts. The sums then
 * become decibels relative to the loudest one, with a lower limit. printDistance compares two
 * prints index by index, so both need the same order of stretches and bands.
 */
#include "soundprint.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace KelmoraTest {

namespace {

// Must be a power of two, since fft halves and doubles its way through the length.
constexpr size_t frameSize = 4096;
constexpr double lowestBand = 50.0;
constexpr double highestBand = 16000.0;
constexpr double floorDecibels = -50.0;
// Where the stretches end, in seconds; the last one runs to the end.
constexpr double stretchEnds[] = {0.1, 1.0, 2.5};
// One more than the entries of stretchEnds, because the last stretch has no end; stretchOf relies
// on this to stay inside the array.
constexpr size_t stretchCount = 4;

void fft(std::vector<std::complex<double>> &x)
{
  const size_t n = x.size();
  // Puts the samples into bit-reversed order by counting j upwards from its top bit. With n = 8, i
  // = 1 gives j = 4 and the two change places; testing i < j keeps them from being swapped back at
  // i = 4.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Joins transforms of half the length into longer ones in place, which works only on the
  // reordered input.
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; ++k, w *= step) {
        const std::complex<double> odd = x[i + k + length / 2] * w;
        x[i + k + length / 2] = x[i + k] - odd;
        x[i + k] += odd;
      }
    }
  }
}

// Power per third-octave band of one Hann-windowed frame.
std::vector<double> bandPowers(const std::vector<float> &mono, size_t start, double sampleRate)
{
  std::vector<std::complex<double>> frame(frameSize);
  // Samples past the end of the signal stay zero, so a short last frame still gives a full set of
  // bands.
  for (size_t i = 0; i < frameSize && start + i < mono.size(); ++i)
    frame[i] = mono[start + i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / frameSize));
  fft(frame);
  std::vector<double> bands;
  for (double low = lowestBand; low < highestBand; low *= std::cbrt(2.0)) {
    const size_t first = size_t(low / sampleRate * frameSize);
    // Keeps at least one bin in a band. At 96 kHz a bin is 23.4 Hz wide, so 50 Hz and 63 Hz both
    // fall into bin 2, and without the maximum the lowest band would be empty.
    const size_t last = std::max(first + 1, size_t(low * std::cbrt(2.0) / sampleRate * frameSize));
    double power = 0.0;
    for (size_t k = first; k < last && k < frameSize / 2; ++k) power += std::norm(frame[k]);
    bands.push_back(power);
  }
  return bands;
}

size_t stretchOf(size_t frameStart, double sampleRate)
{
  const double seconds = double(frameStart) / sampleRate;
  // A frame belongs to the stretch its start lies in, even if it runs on into the next. A start at
  // exactly 0.1 s already counts as the second stretch.
  size_t stretch = 0;
  while (stretch < stretchCount - 1 && seconds >= stretchEnds[stretch]) ++stretch;
  return stretch;
}

} // namespace

SoundPrint soundPrintOf(const std::vector<float> &mono, double sampleRate)
{
  std::vector<std::vector<double>> sums(stretchCount);
  for (size_t start = 0; start < mono.size(); start += frameSize / 2) {
    const auto bands = bandPowers(mono, start, sampleRate);
    auto &sum = sums[stretchOf(start, sampleRate)];
    sum.resize(bands.size(), 0.0);
    for (size_t b = 0; b < bands.size(); ++b) sum[b] += bands[b];
  }
  // The number of bands does not depend on the signal, so an empty one is enough to learn it: 25
  // bands, hence 100 levels in a print.
  const size_t bandCount = bandPowers({}, 0, sampleRate).size();
  SoundPrint print;
  for (auto &sum : sums) {
    // A sound that ends early leaves later stretches without a frame; zeros keep the print at its
    // full length.
    sum.resize(bandCount, 0.0);
    // The tiny addend keeps the logarithm finite: zero power becomes -300 dB.
    for (double power : sum) print.levels.push_back(10.0 * std::log10(power + 1e-30));
  }
  const double loudest = *std::max_element(print.levels.begin(), print.levels.end());
  for (double &level : print.levels) level = std::max(level - loudest, floorDecibels);
  return print;
}

// Only the length both prints share is compared, and two empty prints are 0 apart. Differences of
// 3 and 4 dB over two levels give sqrt(25 / 2), about 3.5 dB.
double printDistance(const SoundPrint &a, const SoundPrint &b)
{
  double sum = 0.0;
  for (size_t i = 0; i < a.levels.size() && i < b.levels.size(); ++i)
    sum += (a.levels[i] - b.levels[i]) * (a.levels[i] - b.levels[i]);
  return std::sqrt(sum / double(std::max<size_t>(1, std::min(a.levels.size(), b.levels.size()))));
}

} // namespace KelmoraTest
