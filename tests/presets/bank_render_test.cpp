// Every factory preset playing its own phrase sounds, stays below clipping
// and falls silent within its tail; and every preset playing one common note
// sounds unlike every other. Rendering the whole bank takes about ten seconds
// in a release build, far longer under the sanitizers: these tests carry the
// label "release-only" (see CMakeLists.txt).

#include "bankfixture.hpp"
#include "soundprint.hpp"

#include "tools/phrases.hpp"
#include "tools/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace KelmoraTest;

namespace {

constexpr double sampleRate = 48000.0;
constexpr size_t stateSize = 516;
constexpr double silentBelowDecibels = -40.0; // RMS over the whole render
constexpr double clipsAboveDecibels = -1.0;   // peak
// The common note: every preset plays the same held C3, so that prints
// differ by the sound alone. The tail is cut at the same length for all.
constexpr const char *probePhrase = "note";
constexpr double probeTailSeconds = 2.0;
// A copy of a preset is 0 dB from it, and so is a copy at another level.
// Every preset plays with the same seeds, so what is left is the sound; the
// closest two presets of the bank are 3.5 dB apart (the test prints the five
// closest pairs). For scale: the same preset with other seeds, that is other
// noise and other random comb times, is 1.6 to 4.4 dB from itself.
constexpr double distinctAboveDecibels = 2.5;

double decibels(double level) { return 20.0 * std::log10(std::max(level, 1e-30)); }

struct Collect : Kelmora::Render::AudioSink {
  std::vector<float> mono;
  Kelmora::Host::Status write(const float *left, const float *right, size_t frames) override
  {
    for (size_t i = 0; i < frames; ++i) mono.push_back(0.5f * (left[i] + right[i]));
    return Kelmora::Host::Status::ok();
  }
};

struct Rendered {
  Kelmora::Render::RenderStats stats;
  std::vector<float> mono;
};

// A fresh instance with the preset, playing the phrase until silent or
// until the tail limit.
Rendered play(const Kelmora::Render::BankPreset &preset, const std::string &phrase,
              double tailSeconds)
{
  Rendered result;
  auto state = Kelmora::Render::readPresetState(preset.path, kelmoraProcessor()->cid, stateSize);
  EXPECT_TRUE(state) << state.error();
  auto plugin = newKelmora();
  auto song = Kelmora::Render::phraseSong(phrase, sampleRate);
  if (!state || !plugin || !song) return result;
  EXPECT_TRUE(plugin->loadState(*state));
  EXPECT_TRUE(plugin->start());
  Kelmora::Render::RenderSettings settings;
  settings.tailSeconds = tailSeconds;
  Collect sink;
  Kelmora::Render::AutomationPoints noAutomation;
  auto stats = Kelmora::Render::render(*plugin, *song, noAutomation, settings, sink);
  EXPECT_TRUE(stats) << stats.error();
  if (stats) result.stats = *stats;
  result.mono = std::move(sink.mono);
  return result;
}

} // namespace

TEST(FactoryBankSound, EveryPhraseSoundsWithoutClippingAndFallsSilentWithinItsTail)
{
  ASSERT_NE(kelmoraProcessor(), nullptr) << "no Kelmora module at " << KELMORA_BUNDLE;
  std::printf("%-28s %9s %9s %9s\n", "preset", "peak dB", "RMS dB", "seconds");
  for (const auto &preset : bank()) {
    SCOPED_TRACE(preset.fullName);
    auto source = Kelmora::Render::readPresetSource(sourcePathOf(preset));
    ASSERT_TRUE(source) << source.error();
    const Rendered rendered = play(preset, source->phrase, source->tailSeconds);
    const auto &stats = rendered.stats;
    ASSERT_GT(stats.frames, 0);
    const double rms = std::sqrt(stats.sumOfSquares / (2.0 * double(stats.frames)));
    std::printf("%-28s %9.1f %9.1f %9.2f\n", preset.fullName.c_str(), decibels(stats.peak),
                decibels(rms), double(stats.frames) / sampleRate);
    EXPECT_EQ(stats.nonFinite, 0u);
    EXPECT_GT(decibels(rms), silentBelowDecibels);
    EXPECT_LT(decibels(stats.peak), clipsAboveDecibels);
    EXPECT_FALSE(stats.cutAtLimit)
      << "still sounding " << source->tailSeconds << " s after the phrase";
  }
}

TEST(FactoryBankSound, EveryPresetSoundsUnlikeEveryOther)
{
  ASSERT_NE(kelmoraProcessor(), nullptr) << "no Kelmora module at " << KELMORA_BUNDLE;
  std::vector<SoundPrint> prints;
  for (const auto &preset : bank())
    prints.push_back(soundPrintOf(play(preset, probePhrase, probeTailSeconds).mono, sampleRate));

  std::vector<std::pair<double, std::string>> pairs;
  for (size_t a = 0; a < prints.size(); ++a)
    for (size_t b = a + 1; b < prints.size(); ++b) {
      const double distance = printDistance(prints[a], prints[b]);
      EXPECT_GT(distance, distinctAboveDecibels)
        << bank()[a].fullName << " and " << bank()[b].fullName;
      pairs.emplace_back(distance, bank()[a].fullName + " and " + bank()[b].fullName);
    }
  std::sort(pairs.begin(), pairs.end());
  for (size_t i = 0; i < pairs.size() && i < 5; ++i)
    std::printf("%5.1f dB apart: %s\n", pairs[i].first, pairs[i].second.c_str());
}
