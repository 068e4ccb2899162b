// Playing a song through a plug-in, block by block, into an audio sink.
#pragma once

#include "automation.hpp"
#include "song.hpp"

#include "host/plugin.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace Kelmora::Render {

struct RenderSettings {
  // Rendering goes on after the song's end until the output has stayed below
  // quietLevel for quietSeconds, but never more than tailSeconds.
  double tailSeconds = 10.0;
  // When set, the render lasts exactly this long instead: the song is cut
  // there, or followed by its tail and silence.
  std::optional<double> lengthSeconds;
  double quietSeconds = 0.5;
  double quietLevel = 1e-6; // -120 dBFS
  // Where the tail limit or the length cuts the output short it fades out
  // over this long, and the cut is reported when it was louder than cutLevel.
  double cutFadeSeconds = 0.01;
  double cutLevel = 1e-3; // -60 dBFS
};

// Blocks are cut short before this many events, so that no one process
// call runs long (the MIDI reader allows no more at one moment).
constexpr int32_t maxEventsPerCall = 16384;

class AudioSink {
public:
  virtual ~AudioSink() = default;
  virtual Host::Status write(const float *left, const float *right, size_t frames) = 0;
};

struct RenderStats {
  int64_t frames = 0;
  double peak = 0.0;
  double sumOfSquares = 0.0; // over both channels
  size_t nonFinite = 0;
  double cpuSeconds = 0.0;
  // The loudest frame of the fade at the tail limit or the length, before
  // the fade; zero when the output fell silent before the limit.
  double levelAtCut = 0.0;
  bool cutAtLimit = false;
};

// Called after every block with the frames written and the most expected.
using ProgressFunction = std::function<void(int64_t done, int64_t expected)>;

// Plays the song, with the automation's points as they fall due, through a
// started plug-in in blocks of at most the prepared size. Events land at
// their exact frame whatever the block size: each block carries the notes
// that fall inside it, at their offsets, and a block ends where a parameter
// changes, so that the change applies from its own frame, as a host's
// sample-accurate automation does. Stops early, with the error
// "interrupted", when cancel becomes true; it is checked between blocks,
// which are bounded in frames and events.
Host::Result<RenderStats> render(Host::Plugin &plugin, const Song &song,
                                 AutomationPoints &automation, const RenderSettings &settings,
                                 AudioSink &sink, const std::atomic<bool> *cancel = nullptr,
                                 const ProgressFunction &progress = {});

} // namespace Kelmora::Render
