// The worst-block benchmark's scripted performance: seeded chords, setting
// changes and automated parameters, the same at every sample rate.
#pragma once

#include "parameter.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace WorstBlock {

using namespace Steinberg;
using namespace Steinberg::Synth;
namespace PID = Steinberg::Synth::ParameterID;

struct NoteEvent {
  int64_t frame;
  bool on;
  int32 id;
  int16 pitch;
  float velocity;
};

struct SettingChange {
  int64_t frame;
  uint32_t id;
  double raw;
};

// The parameters moved in every block, and how far (normalized).
struct Automated {
  uint32_t id;
  double centre, depth, rate, phase; // normalized centre and depth, rate in Hz
};

// Chords of three to five notes every 100 to 300 ms, half struck together and
// half strummed 2 to 8 ms apart, each note held 80 to 600 ms; from the start
// at the largest polyphony and unison, with a change of polyphony, unison,
// tuning or string connection every 0.5 to 1.5 s; 40 parameters move in
// every block. The same seed gives the same performance at every rate.
struct Performance {
  std::vector<NoteEvent> notes;        // in frame order
  std::vector<SettingChange> settings; // in frame order
  std::vector<Automated> automated;

  Performance(uint32_t seed, double seconds, double rate)
  {
    Draw draw{std::mt19937(seed), rate};
    strikeChords(draw, seconds);
    changeSettings(draw, seconds);
    automate(draw);
  }

private:
  // The performance's random numbers, drawn in one sequence by its phases.
  struct Draw {
    std::mt19937 random;
    double rate;
    double uniform(double lo, double hi)
    {
      return std::uniform_real_distribution<double>(lo, hi)(random);
    }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    int64_t at(double t) const { return int64_t(t * rate); }
  };

  void strikeChords(Draw &draw, double seconds)
  {
    const int intervals[] = {0, 3, 4, 5, 7, 9, 10, 12, 14, 15, 16, 19, 24};
    int32 id = 1;
    for (double t = 0.05; t < seconds - 1.0; t += draw.uniform(0.1, 0.3)) {
      const int size = draw.integer(3, 5);
      const bool strummed = draw.integer(0, 1) == 1;
      const int root = draw.integer(28, 76);
      std::vector<int> chord;
      while (int(chord.size()) < size) {
        const int pitch = root + intervals[draw.integer(0, 12)];
        if (std::find(chord.begin(), chord.end(), pitch) == chord.end()) chord.push_back(pitch);
      }
      double onset = t;
      for (int pitch : chord) {
        const float velocity = float(draw.uniform(0.3, 1.0));
        notes.push_back({draw.at(onset), true, id, int16(pitch), velocity});
        notes.push_back({draw.at(onset + draw.uniform(0.08, 0.6)), false, id, int16(pitch), 0.0f});
        ++id;
        if (strummed) onset += draw.uniform(0.002, 0.008);
      }
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteEvent &a, const NoteEvent &b) { return a.frame < b.frame; });
  }

  void changeSettings(Draw &draw, double seconds)
  {
    settings.push_back({0, PID::nVoice, 15});
    settings.push_back({0, PID::nUnison, 7});
    for (double t = draw.uniform(0.5, 1.5); t < seconds; t += draw.uniform(0.5, 1.5)) {
      const int64_t frame = draw.at(t);
      // Back to the largest polyphony or unison half the time.
      switch (draw.integer(0, 3)) {
      case 0:
        settings.push_back(
          {frame, PID::nVoice, double(draw.integer(0, 1) ? 15 : draw.integer(11, 15))});
        break;
      case 1:
        settings.push_back(
          {frame, PID::nUnison, double(draw.integer(0, 1) ? 7 : draw.integer(5, 7))});
        break;
      case 2:
        settings.push_back({frame, PID::semitone, double(120 + draw.integer(-2, 2))});
        settings.push_back({frame, PID::milli, double(1000 + draw.integer(-50, 50))});
        break;
      default: settings.push_back({frame, PID::connection, double(draw.integer(0, 1))}); break;
      }
    }
  }

  // The 24 string frequencies, the 8 comb times and 8 more: none of them
  // changes the work a block does.
  void automate(Draw &draw)
  {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < PID::nString; ++i) ids.push_back(PID::frequency0 + i);
    for (uint32_t i = 0; i < PID::nComb; ++i) ids.push_back(PID::combTime0 + i);
    for (uint32_t i : {PID::lowpassCutoff, PID::highpassCutoff, PID::exciterGain, PID::propagation,
                       PID::gain, PID::lowpassD, PID::lowpassS, PID::distance})
      ids.push_back(i);
    GlobalParameter defaults;
    for (uint32_t i : ids) {
      const double centre = defaults.value[i]->getDefaultNormalized();
      automated.push_back({i, centre, std::min(0.1, std::min(centre, 1.0 - centre)),
                           draw.uniform(0.05, 0.5), draw.uniform(0.0, 6.283)});
    }
  }
};

} // namespace WorstBlock
