// The engine's rendering: a block in segments between note events, voice
// by voice or a group per vector, the runaway check after each segment, and
// the mix with the steal tails and the output gain.
#include "engine.hpp"
#include "floatmodeguard.hpp"
#include "guard.hpp"

#include <cfloat>

namespace DSPCORE_NAMESPACE {

namespace {

// Noise computed ahead at the end of a block, per frame of the block (at
// most; the stream's room may stop it first).
constexpr uint32_t noiseAheadPerFrame = 4;

} // namespace

// ---- Rendering -----------------------------------------------------------------

void Engine::render(uint64_t length, float *out0, float *out1)
{
  FloatModeGuard guard;
  tailsThisBlock = 0;
  const bool vector = mode == EngineMode::vector;
  if (vector) renderTails(0, uint32_t(length));
  uint64_t i = 0;
  while (i < length) {
    const uint32_t playing = tailCount;
    dispatchQueuedNotes(uint32_t(i));
    if (vector && tailCount > playing) renderTails(playing, uint32_t(length - i));
    uint64_t end = length - i > segmentCapacity ? i + segmentCapacity : length;
    for (uint32_t e = 0; e < noteQueueSize; ++e) {
      const uint64_t frame = noteQueue[e].frame;
      if (frame > i && frame < end) end = frame;
    }
    findSilentCombs();
    if (vector)
      renderSegment(out0 + i, out1 + i, uint32_t(end - i));
    else
      renderFramesOneByOne(out0 + i, out1 + i, uint32_t(end - i));
    silenceRunawayVoices();
    i = end;
  }
  // Tails rendered to their end have sounded by now.
  if (vector)
    for (auto &t : tailGroups) memcpy(t.busy, t.live, sizeof t.busy);
  const uint64_t frames = length < NoiseStream::capacity ? length : NoiseStream::capacity;
  noise.fill(noiseAheadPerFrame * uint32_t(frames));
}

void Engine::renderFramesOneByOne(float *out0, float *out1, uint32_t frames)
{
  for (uint32_t t = 0; t < frames; ++t) {
    const Frame out = mixFrame(renderVoicesOneByOne(stepShared()));
    out0[t] = out.left;
    out1[t] = out.right;
  }
}

// Now and then, the combs of lanes whose bursts are over are looked at for
// having rung out (they do within about 150 ms), so that the front end can
// leave them out.
void Engine::findSilentCombs()
{
  constexpr int32_t segmentsBetweenChecks = 16;
  for (auto &g : groups) {
    const VecOps all{VecOps::splatInt(-1)};
    const VecI sounding = all.load(g.state) != voiceFree;
    const VecI candidates = sounding & all.load(g.exciter.done) & ~all.load(g.combs.silent);
    if (!anyLane(candidates) || g.combs.segmentsToCheck-- > 0) continue;
    g.combs.segmentsToCheck = segmentsBetweenChecks;
    g.combs.markSilent(candidates);
  }
}

// ---- Runaway voices --------------------------------------------------------------

// After each segment, at the same points in every mode: voices whose output
// ran away during it, or whose state has, are silenced and renewed.
void Engine::silenceRunawayVoices()
{
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    const VecI state = runawayState(groups[gi]);
    for (unsigned l = 0; l < nLane; ++l) {
      const unsigned v = gi * nLane + l;
      const bool sounding = groups[gi].state[l] != voiceFree;
      if ((sounding && state[l]) || (runawayVoices >> v & 1u)) silenceVoice(v);
    }
  }
  runawayVoices = 0;
}

void Engine::silenceVoice(unsigned voice) { renewLane(groupOf(voice), laneOf(voice), sampleRate); }

// A voice's frame counts only while the voice has not run away in this
// segment; its first frame out of bounds marks it for the segment's end.
bool Engine::admitFrame(unsigned voice, float left, float right)
{
  if (runaway(left) || runaway(right)) runawayVoices |= 1u << voice;
  return !(runawayVoices >> voice & 1u);
}

SharedFrame Engine::stepShared()
{
  stepSmoother(lowpassCutoff, smoothingCoefficient);
  stepSmoother(highpassCutoff, smoothingCoefficient);
  stepSmoother(exciterGain, smoothingCoefficient);
  stepSmoother(propagation, smoothingCoefficient);
  return SharedFrame{exciterGain.value, lowpassCutoff.value,
                     approxHighpassCoefficient(highpassCutoff.value / sampleRate),
                     propagation.value};
}

Frame Engine::renderVoicesOneByOne(const SharedFrame &shared)
{
  Frame sum{0.0f, 0.0f};
  for (unsigned v = 0; v < nVoice; ++v) {
    if (voiceState(v) == voiceFree) continue;
    VoiceGroup &g = groupOf(v);
    const LaneOps ops{laneOf(v)};
    const float noise = drawNoise(g, ops.lane);
    float l, r;
    processFrame(g, ops, noise, shared, sampleRate, l, r);
    if (!admitFrame(v, l, r)) continue;
    sum.left += l;
    sum.right += r;
  }
  return sum;
}

// The work of one segment, phase by phase.
struct Engine::Segment {
  uint32_t frames;
  SharedFrame shared[segmentCapacity];
  VecI masks[nGroup][segmentCapacity]; // sounding lanes, frame by frame
  bool groupRuns[nGroup];
  FrontResult<VecF, VecI> front[nGroup][segmentCapacity];
  StringSegment strings[nGroup];
};

// Frames without note events in between, a group of voices per vector. Each phase
// runs over all frames before the next: the front end frame by frame for
// every group (they share the noise generator), then the strings (each
// string's memory stays in cache), then the output stages and the mix. The
// strings feed nothing back into the front end.
void Engine::renderSegment(float *out0, float *out1, uint32_t frames)
{
  Segment segment;
  segment.frames = frames;
  renderFrontEnd(segment);
  renderStrings(segment);
  renderMix(segment, out0, out1);
}

void Engine::renderFrontEnd(Segment &segment)
{
  for (uint32_t t = 0; t < segment.frames; ++t) segment.shared[t] = stepShared();
  Excitation excitation[nGroup];
  // Bursts start only at triggers, which fall between segments: if no voice
  // draws noise at the start, none does in the whole segment.
  bool anyBurst = false;
  for (unsigned v = 0; v < nVoice; ++v)
    anyBurst |= voiceState(v) != voiceFree && groupOf(v).exciter.drawsNoise(laneOf(v));
  for (uint32_t t = 0; t < segment.frames; ++t) {
    alignas(32) float noise[nVoice] = {};
    if (anyBurst)
      for (unsigned v = 0; v < nVoice; ++v)
        noise[v] = voiceState(v) != voiceFree ? drawNoise(groupOf(v), laneOf(v)) : 0.0f;
    for (unsigned gi = 0; gi < nGroup; ++gi) {
      VecI &mask = segment.masks[gi][t];
      VecI state;
      memcpy(&state, groups[gi].state, sizeof state);
      mask = state != voiceFree;
      const VecOps ops{mask};
      if (t == 0) {
        segment.groupRuns[gi] = anyLane(mask);
        // Lanes only stop sounding within a segment, so what the first
        // frame needs holds for all.
        excitation[gi] = excitationOf(groups[gi], ops);
      }
      if (!anyLane(mask)) {
        segment.front[gi][t] = FrontResult<VecF, VecI>{}; // all lanes freed: the strings run idle
        continue;
      }
      segment.front[gi][t] = frontStep(groups[gi], ops, ops.load(noise + gi * nLane),
                                       segment.shared[t], sampleRate, excitation[gi]);
    }
  }
}

void Engine::renderStrings(Segment &segment)
{
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!segment.groupRuns[gi]) continue;
    VoiceGroup &g = groups[gi];
    StringSegment &strings = segment.strings[gi];
    strings.frames = segment.frames;
    strings.start = g.strings.commonWrite;
    strings.shared = segment.shared;
    for (uint32_t t = 0; t < segment.frames; ++t) {
      strings.x[t] = segment.front[gi][t].stringInput;
      strings.lowpassCoefficient[t] = segment.front[gi][t].lowpassCoefficient;
    }
    g.strings.runSegment(VecOps{segment.masks[gi][0]}, strings);
  }
}

void Engine::renderMix(Segment &segment, float *out0, float *out1)
{
  VecF left[nGroup][segmentCapacity], right[nGroup][segmentCapacity];
  for (unsigned gi = 0; gi < nGroup; ++gi)
    if (segment.groupRuns[gi])
      outputSegment(groups[gi], segment.masks[gi], segment.strings[gi].sum, segment.front[gi],
                    segment.frames, left[gi], right[gi]);

  // The bound is checked on whole vectors; only a segment with a lane out of
  // bounds goes through the per-frame check that drops that lane's frames.
  bool checkFrames = false;
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!segment.groupRuns[gi]) continue;
    VecI out{};
    for (uint32_t t = 0; t < segment.frames; ++t)
      out |= (runaway(left[gi][t]) | runaway(right[gi][t])) & segment.masks[gi][t];
    checkFrames |= anyLane(out);
  }

  for (uint32_t t = 0; t < segment.frames; ++t) {
    Frame sum{0.0f, 0.0f};
    const auto add = [&](bool checked) {
      for (unsigned v = 0; v < nVoice; ++v) {
        const unsigned gi = v / nLane, l = v % nLane;
        if (!segment.masks[gi][t][l]) continue;
        if (checked && !admitFrame(v, left[gi][t][l], right[gi][t][l])) continue;
        sum.left += left[gi][t][l];
        sum.right += right[gi][t][l];
      }
    };
    // Two calls with constants, so the check leaves the voice loop.
    if (checkFrames)
      add(true);
    else
      add(false);
    const Frame out = mixFrame(sum);
    out0[t] = out.left;
    out1[t] = out.right;
  }
}

// The transition tail and the output gain, after the voices of one frame.
Frame Engine::mixFrame(Frame sum)
{
  if (transition.active) {
    float *frame = transition.frames + 2 * transition.readIndex;
    if (tailsRunaway(frame[0]) || tailsRunaway(frame[1])) {
      // Each tail was checked as it was written; only their sum can get here.
      silenceTransition();
    } else {
      sum.left += frame[0];
      sum.right += frame[1];
      frame[0] = 0.0f;
      frame[1] = 0.0f;
      transition.readIndex = (transition.readIndex + 1) % transition.length;
      if (transition.readIndex == transition.endIndex) transition.active = false;
    }
  }
  stepSmoother(outputGain, smoothingCoefficient);
  Frame out{sum.left * outputGain.value, sum.right * outputGain.value};
  // Everything summed above is bounded, so this only ever meets a broken gain.
  if (!(fabsf(out.left) <= FLT_MAX) || !(fabsf(out.right) <= FLT_MAX)) out = Frame{0.0f, 0.0f};
  return out;
}

} // namespace DSPCORE_NAMESPACE
