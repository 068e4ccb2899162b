#pragma once

#include "song.hpp"

#include "host/plugin.hpp"

#include <atomic>
#include <cstdint>
#include <functional>

namespace Kelmora::Render {

struct RenderSettings {
  // Rendering goes on after the song's end until the output has stayed below
  // quietLevel for quietSeconds, but never more than tailSeconds.
  double tailSeconds = 10.0;
  double quietSeconds = 0.5;
  double quietLevel = 1e-6; // -120 dBFS
};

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
};

// Called after every block with the frames written and the most expected.
using ProgressFunction = std::function<void(int64_t done, int64_t expected)>;

// Plays the song through a started plug-in in blocks of the prepared size.
// Events land at their exact frame whatever the block size: each block
// carries the notes and parameter points that fall inside it, at their
// offsets. Stops early, with an error, when cancel becomes true.
Host::Result<RenderStats> render(Host::Plugin &plugin, const Song &song, const RenderSettings &settings,
                                 AudioSink &sink, const std::atomic<bool> *cancel = nullptr,
                                 const ProgressFunction &progress = {});

} // namespace Kelmora::Render
