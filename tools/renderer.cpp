// Playing a song through a plug-in, block by block, into an audio sink.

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

double cpuTime()
{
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

BlockCapacity capacityFor(const Song &song, const AutomationPoints &automation)
{
  BlockCapacity capacity;
  std::set<ParamID> ids(automation.parameters().begin(), automation.parameters().end());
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
  capacity.notes =
    std::max(capacity.notes, std::min<int32>(maxEventsPerCall, int32(song.events.size())));
  capacity.queues = std::max<int32>(1, int32(ids.size()));
  return capacity;
}

// Where the render ends: at lastFrame at the latest, whose last fadeFrames
// fade out; with a tail, once the output has been quiet for quietFrames
// after the song's end.
struct Ending {
  int64_t lastFrame = 0;
  int64_t fadeFrames = 1;
  int64_t songEnd = 0;
  int64_t quietFrames = 0;
  bool endsWhenQuiet = true;
};

Ending endingFor(const Song &song, const RenderSettings &settings, double sampleRate)
{
  Ending ending;
  ending.songEnd = song.endFrame;
  ending.endsWhenQuiet = !settings.lengthSeconds;
  ending.lastFrame = settings.lengthSeconds
                       ? std::llround(*settings.lengthSeconds * sampleRate)
                       : song.endFrame + int64_t(std::floor(settings.tailSeconds * sampleRate));
  ending.quietFrames = int64_t(std::llround(settings.quietSeconds * sampleRate));
  ending.fadeFrames = std::max<int64_t>(1, std::llround(settings.cutFadeSeconds * sampleRate));
  return ending;
}

Event toEvent(const SongEvent &e, int32 offset)
{
  if (e.kind == SongEvent::Kind::noteOn)
    return Host::noteOnEvent(offset, e.channel, e.pitch, e.velocity, e.noteId);
  return Host::noteOffEvent(offset, e.channel, e.pitch, e.velocity, e.noteId);
}

// Fills each block's event and parameter lists from the song and the
// automation, and finds where the block ends: at the block size, at the
// next parameter change, or at the note that would pass the event limit.
class BlockFiller {
public:
  BlockFiller(const Song &song, AutomationPoints &automation, const BlockCapacity &capacity)
    : song_(song), automation_(automation), events_(capacity.notes), changes_(capacity.queues, 1)
  {
  }

  Host::EventList &events() { return events_; }
  Host::ParameterChanges &changes() { return changes_; }

  // The end of the block that starts at start.
  int64_t fill(int64_t start, int32 blockSize)
  {
    events_.clear();
    changes_.clear();
    // The song's changes at the first frame come before the automation's,
    // which wins where both move one parameter at one frame.
    deliverBefore(start + 1, start);
    automation_.takeUpTo(start, changes_);
    const int64_t end = std::min(songBlockEnd(start, blockSize), automation_.nextFrame());
    deliverBefore(end, start);
    return end;
  }

private:
  void deliverBefore(int64_t frame, int64_t start)
  {
    for (; next_ < song_.events.size() && song_.events[next_].frame < frame; ++next_) {
      const SongEvent &e = song_.events[next_];
      const int32 offset = int32(std::max<int64_t>(0, e.frame - start));
      if (e.kind == SongEvent::Kind::parameter) {
        changes_.add(e.parameter, offset, e.value);
      } else {
        Event event = toEvent(e, offset);
        events_.addEvent(event);
      }
    }
  }

  int64_t songBlockEnd(int64_t start, int32 blockSize) const
  {
    int64_t end = start + blockSize;
    int32 notes = 0;
    for (size_t i = next_; i < song_.events.size() && song_.events[i].frame < end; ++i) {
      const SongEvent &e = song_.events[i];
      if (e.kind == SongEvent::Kind::parameter || ++notes > maxEventsPerCall) end = e.frame;
    }
    return end;
  }

  const Song &song_;
  AutomationPoints &automation_;
  size_t next_ = 0; // the next song event
  Host::EventList events_;
  Host::ParameterChanges changes_;
};

// Follows the output frame by frame, so that where it ends does not depend
// on the block size: fades out the last frames before the limit, gathers
// the statistics and finds the end.
class OutputWatch {
public:
  OutputWatch(const Ending &ending, const RenderSettings &settings, RenderStats &stats)
    : ending_(ending), quietLevel_(settings.quietLevel), stats_(stats), done_(ending.lastFrame <= 0)
  {
  }

  bool done() const { return done_; }

  // How many of the block's frames belong to the output.
  int32 scan(float *left, float *right, int32 frames, int64_t start)
  {
    const int64_t fadeStart = ending_.lastFrame - ending_.fadeFrames;
    int32 keep = 0;
    while (keep < frames) {
      const int64_t frame = start + keep;
      if (frame >= fadeStart) {
        // A linear fade to zero at the limit, so that a cut does not click.
        stats_.levelAtCut = std::max(
          {stats_.levelAtCut, double(std::fabs(left[keep])), double(std::fabs(right[keep]))});
        const float gain =
          float(double(ending_.lastFrame - 1 - frame) / double(ending_.fadeFrames));
        left[keep] *= gain;
        right[keep] *= gain;
      }
      count(left[keep], right[keep]);
      ++keep;
      const int64_t written = frame + 1;
      if (ending_.endsWhenQuiet && written >= ending_.songEnd && quietRun_ >= ending_.quietFrames) {
        done_ = true;
        stats_.levelAtCut = 0.0; // it fell silent: nothing was cut
        break;
      }
      if (written >= ending_.lastFrame) {
        done_ = true;
        stats_.cutAtLimit = true;
        break;
      }
    }
    return keep;
  }

private:
  void count(float l, float r)
  {
    if (!std::isfinite(l) || !std::isfinite(r)) {
      stats_.nonFinite += !std::isfinite(l) + !std::isfinite(r);
      quietRun_ = 0;
      return;
    }
    const double level = std::max(std::fabs(l), std::fabs(r));
    stats_.peak = std::max(stats_.peak, level);
    stats_.sumOfSquares += double(l) * l + double(r) * r;
    quietRun_ = level < quietLevel_ ? quietRun_ + 1 : 0;
  }

  const Ending &ending_;
  double quietLevel_;
  RenderStats &stats_;
  int64_t quietRun_ = 0; // frames in a row below the quiet level
  bool done_;
};

ProcessContext playingContext(const Song &song, double sampleRate)
{
  ProcessContext context{};
  context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                  ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid |
                  ProcessContext::kProjectTimeMusicValid;
  context.sampleRate = sampleRate;
  context.tempo = song.tempoBpm;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  return context;
}

void moveTo(ProcessContext &context, int64_t frame)
{
  context.projectTimeSamples = frame;
  context.continousTimeSamples = frame;
  context.projectTimeMusic = double(frame) / context.sampleRate * context.tempo / 60.0;
}

} // namespace

Result<RenderStats> render(Host::Plugin &plugin, const Song &song, AutomationPoints &automation,
                           const RenderSettings &settings, AudioSink &sink,
                           const std::atomic<bool> *cancel, const ProgressFunction &progress)
{
  try {
    if (!plugin.running()) return Result<RenderStats>::failure("the plug-in is not started");
    if (plugin.outputChannelCount() < 2)
      return Result<RenderStats>::failure("the plug-in has no stereo output");
    const int32 blockSize = plugin.config().maxBlockSize;
    const double sampleRate = plugin.config().sampleRate;
    const Ending ending = endingFor(song, settings, sampleRate);

    BlockFiller block(song, automation, capacityFor(song, automation));
    std::vector<std::vector<float>> buffers(size_t(plugin.outputChannelCount()),
                                            std::vector<float>(size_t(blockSize)));
    std::vector<float *> outputs;
    for (auto &buffer : buffers) outputs.push_back(buffer.data());
    ProcessContext context = playingContext(song, sampleRate);

    RenderStats stats;
    OutputWatch watch(ending, settings, stats);
    const double startTime = cpuTime();
    for (int64_t start = 0, end = 0; !watch.done(); start = end) {
      if (cancel != nullptr && cancel->load()) return Result<RenderStats>::failure("interrupted");
      end = block.fill(start, blockSize);
      const int32 frames = int32(end - start);
      for (auto &buffer : buffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
      moveTo(context, start);
      const tresult result =
        plugin.process(frames, outputs.data(), &block.changes(), &block.events(), &context);
      if (result != kResultOk)
        return Result<RenderStats>::failure("the plug-in's process call failed (result " +
                                            std::to_string(result) + ")");

      const int32 keep = watch.scan(outputs[0], outputs[1], frames, start);
      if (auto status = sink.write(outputs[0], outputs[1], size_t(keep)); !status) return status;
      stats.frames += keep;
      if (progress) progress(stats.frames, ending.lastFrame);
    }
    stats.cpuSeconds = cpuTime() - startTime;
    return stats;
  } catch (const std::exception &e) {
    return Result<RenderStats>::failure(std::string("rendering failed: ") + e.what());
  }
}

} // namespace Kelmora::Render
