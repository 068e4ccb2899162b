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

// The most note events and parameter queues that any one block holds, so
// that the block's lists can be sized before rendering starts. A block
// holds parameter points at its first frame only.
struct BlockCapacity {
  int32 notes = 1;
  int32 queues = 1;
};

BlockCapacity capacityFor(const Song &song) {
  BlockCapacity capacity;
  std::set<ParamID> ids;
  int64_t frame = -1;
  int32 notes = 0;
  for (const auto &event : song.events) {
    if (event.kind == SongEvent::Kind::parameter) {
      ids.insert(event.parameter);
      continue;
    }
    notes = event.frame == frame ? notes + 1 : 1;
    frame = event.frame;
    capacity.notes = std::max(capacity.notes, notes);
  }
  capacity.notes = std::max(capacity.notes, std::min<int32>(maxEventsPerCall, int32(song.events.size())));
  capacity.queues = std::max<int32>(1, int32(ids.size()));
  return capacity;
}

// The end of the block from start: the block size, or the next parameter
// change, or the frame of the note that would pass the event limit.
int64_t blockEnd(const Song &song, size_t next, int64_t start, int32 blockSize) {
  int64_t end = start + blockSize;
  int32 notes = 0;
  for (size_t i = next; i < song.events.size() && song.events[i].frame < end; ++i) {
    const SongEvent &e = song.events[i];
    if (e.frame <= start) continue; // delivered with this block
    if (e.kind == SongEvent::Kind::parameter || ++notes > maxEventsPerCall) end = e.frame;
  }
  return end;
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

    const int64_t fadeFrames = std::max<int64_t>(1, std::llround(settings.cutFadeSeconds * sampleRate));
    const int64_t fadeStart = lastFrame - fadeFrames;

    const BlockCapacity capacity = capacityFor(song);
    Host::EventList events(capacity.notes);
    Host::ParameterChanges changes(capacity.queues, 1);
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
    for (int64_t start = 0, end = 0; !done; start = end) {
      if (cancel != nullptr && cancel->load()) return Result<RenderStats>::failure("interrupted");
      events.clear();
      changes.clear();
      end = blockEnd(song, next, start, blockSize);
      const int32 frames = int32(end - start);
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
      const tresult result = plugin.process(frames, outputs.data(), &changes, &events, &context);
      if (result != kResultOk)
        return Result<RenderStats>::failure("the plug-in's process call failed (result " + std::to_string(result) + ")");

      // Find where the output ends inside this block, frame by frame, so that
      // the length does not depend on the block size.
      float *left = outputs[0];
      float *right = outputs[1];
      int32 keep = 0;
      while (keep < frames) {
        const int64_t frame = start + keep;
        if (frame >= fadeStart) {
          // A linear fade to zero at the tail limit, so that a cut does not click.
          stats.levelAtCut = std::max({stats.levelAtCut, double(std::fabs(left[keep])), double(std::fabs(right[keep]))});
          const float gain = float(double(lastFrame - 1 - frame) / double(fadeFrames));
          left[keep] *= gain;
          right[keep] *= gain;
        }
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
        if (written >= song.endFrame && quietRun >= quietFrames) {
          done = true;
          stats.levelAtCut = 0.0; // it fell silent: nothing was cut
          break;
        }
        if (written >= lastFrame) {
          done = true;
          stats.cutByTailLimit = true;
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
