#include "renderer.hpp"

#include "host/eventlist.hpp"
#include "host/parameterchanges.hpp"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <vector>

namespace Kelmora::Render {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Host::Result;
using Host::Status;

namespace {

double cpuTime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The most note events and parameter points that any one block holds, so
// that the block's lists can be sized before rendering starts.
struct BlockCapacity {
  int32 notes = 1;
  int32 points = 1;
  int32 queues = 1;
};

BlockCapacity capacityFor(const Song &song, int32 blockSize) {
  BlockCapacity capacity;
  std::set<ParamID> ids;
  int64_t block = -1;
  int32 notes = 0, points = 0;
  for (const auto &event : song.events) {
    if (event.frame / blockSize != block) {
      block = event.frame / blockSize;
      notes = points = 0;
    }
    if (event.kind == SongEvent::Kind::parameter) {
      ids.insert(event.parameter);
      capacity.points = std::max(capacity.points, ++points);
    } else {
      capacity.notes = std::max(capacity.notes, ++notes);
    }
  }
  capacity.queues = std::max<int32>(1, int32(ids.size()));
  return capacity;
}

Event toEvent(const SongEvent &e, int32 offset) {
  if (e.kind == SongEvent::Kind::noteOn)
    return Host::noteOnEvent(offset, e.channel, e.pitch, e.velocity, e.noteId);
  return Host::noteOffEvent(offset, e.channel, e.pitch, e.velocity, e.noteId);
}

} // namespace

Result<RenderStats> render(Host::Plugin &plugin, const Song &song, const RenderSettings &settings, AudioSink &sink,
                           const std::atomic<bool> *cancel, const ProgressFunction &progress) {
  try {
    if (!plugin.running()) return Result<RenderStats>::failure("the plug-in is not started");
    if (plugin.outputChannelCount() < 2) return Result<RenderStats>::failure("the plug-in has no stereo output");
    const int32 blockSize = plugin.config().maxBlockSize;
    const double sampleRate = plugin.config().sampleRate;
    const int64_t lastFrame = song.endFrame + int64_t(std::floor(settings.tailSeconds * sampleRate));
    const int64_t quietFrames = int64_t(std::llround(settings.quietSeconds * sampleRate));

    const BlockCapacity capacity = capacityFor(song, blockSize);
    Host::EventList events(capacity.notes);
    Host::ParameterChanges changes(capacity.queues, capacity.points);
    std::vector<std::vector<float>> buffers(size_t(plugin.outputChannelCount()), std::vector<float>(size_t(blockSize)));
    std::vector<float *> outputs;
    for (auto &buffer : buffers) outputs.push_back(buffer.data());

    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kContTimeValid | ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = sampleRate;
    context.tempo = song.tempoBpm;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    RenderStats stats;
    const double startTime = cpuTime();
    size_t next = 0;     // next song event
    int64_t quietRun = 0; // frames in a row below the quiet level
    bool done = lastFrame <= 0;
    for (int64_t start = 0; !done; start += blockSize) {
      if (cancel != nullptr && cancel->load()) return Result<RenderStats>::failure("interrupted");
      events.clear();
      changes.clear();
      const int64_t end = start + blockSize;
      for (; next < song.events.size() && song.events[next].frame < end; ++next) {
        const SongEvent &e = song.events[next];
        const int32 offset = int32(std::max<int64_t>(0, e.frame - start));
        if (e.kind == SongEvent::Kind::parameter) {
          changes.add(e.parameter, offset, e.value);
        } else {
          Event event = toEvent(e, offset);
          events.addEvent(event);
        }
      }

      for (auto &buffer : buffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
      context.projectTimeSamples = start;
      context.continousTimeSamples = start;
      context.projectTimeMusic = double(start) / sampleRate * song.tempoBpm / 60.0;
      const tresult result = plugin.process(blockSize, outputs.data(), &changes, &events, &context);
      if (result != kResultOk)
        return Result<RenderStats>::failure("the plug-in's process call failed (result " + std::to_string(result) + ")");

      // Find where the output ends inside this block, frame by frame, so that
      // the length does not depend on the block size.
      const float *left = outputs[0];
      const float *right = outputs[1];
      int32 keep = 0;
      while (keep < blockSize) {
        const int64_t frame = start + keep;
        const float l = left[keep], r = right[keep];
        ++keep;
        if (!std::isfinite(l) || !std::isfinite(r)) {
          stats.nonFinite += !std::isfinite(l) + !std::isfinite(r);
          quietRun = 0;
        } else {
          const double level = std::max(std::fabs(l), std::fabs(r));
          stats.peak = std::max(stats.peak, level);
          stats.sumOfSquares += double(l) * l + double(r) * r;
          quietRun = level < settings.quietLevel ? quietRun + 1 : 0;
        }
        const int64_t written = frame + 1;
        if (written >= lastFrame || (written >= song.endFrame && quietRun >= quietFrames)) {
          done = true;
          break;
        }
      }
      if (auto status = sink.write(left, right, size_t(keep)); !status) return status;
      stats.frames += keep;
      if (progress) progress(stats.frames, lastFrame);
    }
    stats.cpuSeconds = cpuTime() - startTime;
    return stats;
  } catch (const std::exception &e) {
    return Result<RenderStats>::failure(std::string("rendering failed: ") + e.what());
  }
}

} // namespace Kelmora::Render
