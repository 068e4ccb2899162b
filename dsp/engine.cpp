#include "engine.hpp"
#include "guard.hpp"

#include "parameteraccess.hpp"
#include "parameterid.hpp"

#include <cfloat>

#if defined(__x86_64__) || defined(_M_X64)
  #include <xmmintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

namespace ID = Steinberg::Synth::ParameterID;

namespace {

// While the engine runs: denormals flushed to zero and read as zero, round
// to nearest, no exception traps, whatever the caller had; the caller's mode
// comes back afterwards.
struct FloatModeGuard {
#if defined(__x86_64__) || defined(_M_X64)
  static constexpr unsigned engineMode = 0x1f80u | 0x8000u | 0x0040u;
  unsigned saved;
  FloatModeGuard() : saved(_mm_getcsr()) { _mm_setcsr(engineMode); }
  ~FloatModeGuard() { _mm_setcsr(saved); }
#endif
};

inline float clamp01(double x) { return float(clampDouble(x, 0.0, 1.0)); }

template<bool b> struct BoolTag {
  static constexpr bool value = b;
};

} // namespace

Engine::Engine(EngineMode mode_)
  : param(KelmoraParameterAccess::create())
  , mode(mode_)
  , noteQueue(new NoteEvent[noteQueueReserve])
  , noteQueueCapacity(noteQueueReserve)
{
  memset(static_cast<void *>(groups), 0, sizeof groups);
  for (auto &g : groups) {
    for (unsigned l = 0; l < nLane; ++l) {
      g.state[l] = voiceFree;
      g.noteId[l] = -1;
      g.pan[l] = 0.5f;
      g.compressorOn[l] = -1;
      g.distance[l] = 1.0f;
      g.tailLength[l] = 32;
      g.tailCounter[l] = 32;
      g.stage[l] = stageDone;
      g.sustainLevel[l] = 1.0f;
      g.compressorThreshold[l] = 0.1f;
      g.targetGain[l] = 1.0f;
      g.holdSamples[l] = 100;
      g.stringFilled[l] = stringFilledCap;
    }
  }
}

void *Engine::operator new(size_t size) { return KelmoraLargeMemory::allocate(size); }
void Engine::operator delete(void *p) { KelmoraLargeMemory::release(p); }

Engine::~Engine()
{
  delete[] transition.frames;
  delete[] noteQueue;
  KelmoraParameterAccess::destroy(param);
}

double Engine::paramFloat(uint32_t id) const { return KelmoraParameterAccess::getFloat(*param, id); }
uint32_t Engine::paramInt(uint32_t id) const { return KelmoraParameterAccess::getInt(*param, id); }

void Engine::reloadSharedState()
{
  seedRandom(noiseRandom, paramInt(ID::seedNoise));
  seedRandom(combRandom, paramInt(ID::seedComb));
  seedRandom(stringRandom, paramInt(ID::seedString));
  seedRandom(unisonRandom, paramInt(ID::seedUnison));
  lowpassCutoff.value = float(paramFloat(ID::lowpassCutoff));
  highpassCutoff.value = float(paramFloat(ID::highpassCutoff));
  exciterGain.value = float(paramFloat(ID::exciterGain));
  propagation.value = float(paramFloat(ID::propagation));
}

void Engine::setAllFree()
{
  for (auto &g : groups)
    for (unsigned l = 0; l < nLane; ++l) g.state[l] = voiceFree;
}

void Engine::prepare(double rate)
{
  FloatModeGuard guard;
  sampleRate = float(rate);
  smoothingCoefficient
    = onePoleCoefficient(clampDouble(1.0 / 0.01, 0.0, double(sampleRate) / 2.0), sampleRate);

  const uint32_t length = uint32_t(floorToInt(0.005 * double(sampleRate)) + 1);
  if (length > transition.capacity) {
    delete[] transition.frames;
    transition.frames = new float[2 * size_t(length)];
    transition.capacity = length;
  }
  transition.length = length;
  for (uint32_t i = 0; i < 2 * length; ++i) transition.frames[i] = 0.0f;
  transition.active = false;
  transition.readIndex = 0;
  transition.endIndex = 0;

  const int32_t tailLength = floorToInt(0.01 * double(sampleRate));
  for (auto &g : groups)
    for (unsigned l = 0; l < nLane; ++l) g.tailLength[l] = tailLength;

  reloadSharedState();
  setAllFree();
  outputGain.value = float(paramFloat(ID::gain) * paramFloat(ID::boost));
}

void Engine::reset()
{
  FloatModeGuard guard;
  reloadSharedState();
  setAllFree();
  outputGain.value = float(paramFloat(ID::gain) * paramFloat(ID::boost));
}

void Engine::updateParameters()
{
  FloatModeGuard guard;
  lowpassCutoff.target = float(paramFloat(ID::lowpassCutoff));
  highpassCutoff.target = float(paramFloat(ID::highpassCutoff));
  exciterGain.target = float(paramFloat(ID::exciterGain));
  propagation.target = float(paramFloat(ID::propagation));
  voiceCount = uint8_t(paramInt(ID::nVoice) + 1);
  outputGain.target = float(paramFloat(ID::gain) * paramFloat(ID::boost));

  const double a = paramFloat(ID::lowpassA);
  const double d = paramFloat(ID::lowpassD);
  const double s = paramFloat(ID::lowpassS);
  const double r = paramFloat(ID::lowpassR);
  for (unsigned v = 0; v < nVoice; ++v)
    if (voiceState(v) != voiceFree) updateEnvelope(v, a, d, s, r);
}

void Engine::updateEnvelope(unsigned voice, double a, double d, double s, double r)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned l = laneOf(voice);
  const double fs = sampleRate;
  switch (g.stage[l]) {
  case stageAttack:
    g.decayTime[l] = float(d);
    g.sustainLevel[l] = clamp01(s);
    g.releaseTime[l] = float(r);
    g.envelopeK[l] = onePoleCoefficient(1.0 / a, fs);
    // An unchanged attack keeps counting down. A changed one ends
    // floor(A * fs) samples after its start, or at the next sample if
    // that point has passed.
    if (a != g.attackTime[l]) {
      const int32_t elapsed = floorToInt(g.attackTime[l] * fs) - g.attackCounter[l];
      g.attackCounter[l] = floorToInt(a * fs) - elapsed;
      g.attackTime[l] = a;
    }
    break;
  case stageDecay:
    g.decayTime[l] = float(d);
    g.sustainLevel[l] = clamp01(s);
    g.releaseTime[l] = float(r);
    g.envelopeK[l] = onePoleCoefficient(1.0 / d, fs);
    break;
  case stageRelease:
    g.releaseTime[l] = float(r);
    g.envelopeK[l] = onePoleCoefficient(1.0 / r, fs);
    break;
  default: break;
  }
}

void Engine::queueNote(
  bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning, float velocity)
{
  // No event is ever dropped: events a host dates past its blocks stay
  // queued, and dropping would lose every later note once the room is full.
  if (noteQueueSize == noteQueueCapacity) growNoteQueue();
  noteQueue[noteQueueSize++] = NoteEvent{isNoteOn, frame, noteId, pitch, tuning, velocity};
}

void Engine::growNoteQueue()
{
  NoteEvent *grown = new NoteEvent[2 * size_t(noteQueueCapacity)];
  for (uint32_t i = 0; i < noteQueueSize; ++i) grown[i] = noteQueue[i];
  delete[] noteQueue;
  noteQueue = grown;
  noteQueueCapacity *= 2;
}

void Engine::dispatchQueuedNotes(uint32_t frame)
{
  uint32_t i = 0;
  while (i < noteQueueSize) {
    if (noteQueue[i].frame != frame) {
      ++i;
      continue;
    }
    const NoteEvent event = noteQueue[i];
    for (uint32_t j = i + 1; j < noteQueueSize; ++j) noteQueue[j - 1] = noteQueue[j];
    --noteQueueSize;
    if (event.isNoteOn)
      noteOn(event.noteId, event.pitch, event.tuning, event.velocity);
    else
      noteOff(event.noteId);
  }
}

SharedFrame Engine::stepShared()
{
  stepSmoother(lowpassCutoff, smoothingCoefficient);
  stepSmoother(highpassCutoff, smoothingCoefficient);
  stepSmoother(exciterGain, smoothingCoefficient);
  stepSmoother(propagation, smoothingCoefficient);
  return SharedFrame{exciterGain.value, lowpassCutoff.value,
    approxHighpassCoefficient(highpassCutoff.value / sampleRate), propagation.value};
}

// The transition tail and the output gain, after the voices of one frame.
Frame Engine::mixFrame(Frame sum)
{
  if (transition.active) {
    float *frame = transition.frames + 2 * transition.readIndex;
    if (runaway(frame[0]) || runaway(frame[1])) {
      // Tails add up, but each was checked frame by frame as it was written.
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
  // Every input above is bounded, so this only ever meets a broken gain.
  if (!(fabsf(out.left) <= FLT_MAX) || !(fabsf(out.right) <= FLT_MAX)) out = Frame{0.0f, 0.0f};
  return out;
}

Frame Engine::renderVoicesOneByOne(const SharedFrame &shared)
{
  Frame sum{0.0f, 0.0f};
  for (unsigned v = 0; v < nVoice; ++v) {
    if (voiceState(v) == voiceFree) continue;
    VoiceGroup &g = groupOf(v);
    const LaneOps ops{laneOf(v)};
    const float noise = g.exciterDone[ops.lane] ? 0.0f : normalDraw(noiseRandom, 0.0f, 0.1666f);
    float l, r;
    processFrame(g, ops, noise, shared, sampleRate, l, r);
    if (!admitFrame(v, l, r)) continue;
    sum.left += l;
    sum.right += r;
  }
  return sum;
}

// Frames without note events in between, eight voices per vector. Each stage
// runs over all frames before the next: the front stages frame by frame for
// both groups (they share the noise generator, drawn in voice order), then
// each string over all frames (its memory stays in cache), then the output
// stages. The strings feed nothing back into the other stages.
void Engine::renderSegment(float *out0, float *out1, uint32_t frames)
{
  SharedFrame shared[segmentCapacity];
  for (uint32_t t = 0; t < frames; ++t) shared[t] = stepShared();

  VecI masks[nGroup][segmentCapacity];
  bool groupRuns[nGroup] = {};
  FrontResult<VecF, VecI> front[nGroup][segmentCapacity];
  for (uint32_t t = 0; t < frames; ++t) {
    alignas(32) float noise[nVoice];
    for (unsigned v = 0; v < nVoice; ++v) {
      const bool draws = voiceState(v) != voiceFree && !groupOf(v).exciterDone[laneOf(v)];
      noise[v] = draws ? normalDraw(noiseRandom, 0.0f, 0.1666f) : 0.0f;
    }
    for (unsigned gi = 0; gi < nGroup; ++gi) {
      VecI &mask = masks[gi][t];
      for (unsigned l = 0; l < nLane; ++l) mask[l] = groups[gi].state[l] != voiceFree ? -1 : 0;
      if (t == 0) groupRuns[gi] = anyLane(mask);
      if (!anyLane(mask)) {
        front[gi][t] = FrontResult<VecF, VecI>{}; // all lanes freed: the strings run idle
        continue;
      }
      const VecOps ops{mask};
      front[gi][t] = frontStep(groups[gi], ops, ops.load(noise + gi * nLane),
        shared[t].exciterGain, shared[t].lowpassCutoff, sampleRate);
    }
  }

  VecF mix[nGroup][segmentCapacity];
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!groupRuns[gi]) continue;
    VoiceGroup &g = groups[gi];
    const VecOps ops{masks[gi][0]};
    const int32_t entryMask = int32_t(stringLength - 1);
    const int32_t start = g.commonStringWrite;
    VecI filled[segmentCapacity];
    VecI f = ops.load(g.stringFilled);
    for (uint32_t t = 0; t < frames; ++t) filled[t] = f = advanceFilled(f);
    const VecF distance = ops.load(g.distance);
    const VecI serial = ops.loadFlag(g.serial);
    VecF x[segmentCapacity], sum[segmentCapacity], previous[segmentCapacity];
    for (uint32_t t = 0; t < frames; ++t) {
      x[t] = front[gi][t].stringInput;
      sum[t] = VecF{};
    }
    // Away from both ends of the lines the writes need no wrapping or
    // repeating (the usual case).
    const int32_t firstWrite = (start + 1) & entryMask;
    const int32_t lastWrite = firstWrite + 2 * int32_t(frames - 1);
    const bool plainWrite = firstWrite >= stringMirror && lastWrite < entryMask - 1;
    // Two strings per pass over the frames: the second takes the first's
    // output of the same frame straight from a register.
    auto runStrings = [&](auto allWrittenTag, auto plainWriteTag, unsigned s0) {
      constexpr bool unchecked = decltype(allWrittenTag)::value;
      constexpr bool plain = decltype(plainWriteTag)::value;
      auto r0 = loadString(g, ops, s0);
      auto r1 = loadString(g, ops, s0 + 1);
      float *buffer0 = g.stringBuffer[s0];
      float *buffer1 = g.stringBuffer[s0 + 1];
      // Read positions of the first frame; later frames follow two entries
      // apart, into the repeated entries past the end if need be.
      const float *lanes0[nLane];
      const float *lanes1[nLane];
      const VecI firstRead0 = ((start + 2) - r0.whole) & entryMask;
      const VecI firstRead1 = ((start + 2) - r1.whole) & entryMask;
      for (unsigned l = 0; l < nLane; ++l) {
        lanes0[l] = buffer0 + l * stringStride + firstRead0[l];
        lanes1[l] = buffer1 + l * stringStride + firstRead1[l];
      }
      for (uint32_t t = 0; t < frames; ++t) {
        const int32_t offset = 2 * int32_t(t);
        const int32_t w1 = (start + 1 + offset) & entryMask;
        const int32_t w2 = (w1 + 1) & entryMask;
        const float p = shared[t].propagation;
        const float hp = shared[t].highpassCoefficient;
        const VecF lp = front[gi][t].lowpassCoefficient;
        VecF xt = x[t];

        const VecF threshold0 = s0 == 0 ? distance : distance - previous[t];
        const VecF out0 = stringStep<unchecked, plain>(ops, buffer0, r0, xt, threshold0, p, hp, lp, w1, w2,
          filled[t], [&](VecF &first, VecF &second) {
            VecOps::readPairsAt(lanes0, offset, first, second);
          });
        xt = select(serial, out0, xt);

        const VecF out1 = stringStep<unchecked, plain>(ops, buffer1, r1, xt, distance - out0, p, hp, lp,
          w1, w2, filled[t], [&](VecF &first, VecF &second) {
            VecOps::readPairsAt(lanes1, offset, first, second);
          });
        previous[t] = out1;
        sum[t] = (sum[t] + out0) + out1;
        x[t] = select(serial, out1, xt);
      }
      storeString(g, ops, s0, r0);
      storeString(g, ops, s0 + 1, r1);
    };
    static_assert(nString % 2 == 0, "strings run in pairs");
    for (unsigned s = 0; s < nString; s += 2) {
      // Once every lane has written as far back as both strings read since
      // its trigger, the reads need no check (written only grows).
      bool allWritten = true;
      for (unsigned l = 0; l < nLane; ++l) {
        const int32_t written = filled[0][l];
        allWritten &= g.whole[s][l] + 1 < written && g.whole[s + 1][l] + 1 < written;
      }
      if (allWritten && plainWrite)
        runStrings(BoolTag<true>{}, BoolTag<true>{}, s);
      else if (allWritten)
        runStrings(BoolTag<true>{}, BoolTag<false>{}, s);
      else if (plainWrite)
        runStrings(BoolTag<false>{}, BoolTag<true>{}, s);
      else
        runStrings(BoolTag<false>{}, BoolTag<false>{}, s);
    }
    ops.store(g.stringFilled, filled[frames - 1]);
    setStringWritePosition(g, ops, (start + 2 * int32_t(frames)) & entryMask);
    for (uint32_t t = 0; t < frames; ++t) mix[gi][t] = sum[t] * 0.041666668f;
  }

  VecF left[nGroup][segmentCapacity], right[nGroup][segmentCapacity];
  for (unsigned gi = 0; gi < nGroup; ++gi)
    if (groupRuns[gi])
      backSegment(groups[gi], masks[gi], mix[gi], front[gi], frames, left[gi], right[gi]);

  // The bound is checked on whole vectors; only a group with a lane out of
  // bounds goes through the per-frame check that drops that lane's frames.
  bool checkFrames = false;
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!groupRuns[gi]) continue;
    VecI out{};
    for (uint32_t t = 0; t < frames; ++t)
      out |= (runaway(left[gi][t]) | runaway(right[gi][t])) & masks[gi][t];
    checkFrames |= anyLane(out);
  }
  for (uint32_t t = 0; t < frames; ++t) {
    Frame sum{0.0f, 0.0f};
    for (unsigned v = 0; v < nVoice; ++v) {
      const unsigned gi = v / nLane, l = v % nLane;
      if (!masks[gi][t][l]) continue;
      if (checkFrames && !admitFrame(v, left[gi][t][l], right[gi][t][l])) continue;
      sum.left += left[gi][t][l];
      sum.right += right[gi][t][l];
    }
    const Frame out = mixFrame(sum);
    out0[t] = out.left;
    out1[t] = out.right;
  }
}

void Engine::render(uint64_t length, float *out0, float *out1)
{
  FloatModeGuard guard;
  tailsThisBlock = 0;
  uint64_t i = 0;
  while (i < length) {
    dispatchQueuedNotes(uint32_t(i));
    uint64_t end = length - i > segmentCapacity ? i + segmentCapacity : length;
    for (uint32_t e = 0; e < noteQueueSize; ++e) {
      const uint64_t frame = noteQueue[e].frame;
      if (frame > i && frame < end) end = frame;
    }
    if (mode == EngineMode::vector)
      renderSegment(out0 + i, out1 + i, uint32_t(end - i));
    else
      renderFramesOneByOne(out0 + i, out1 + i, uint32_t(end - i));
    silenceRunawayVoices();
    i = end;
  }
}

void Engine::renderFramesOneByOne(float *out0, float *out1, uint32_t frames)
{
  for (uint32_t t = 0; t < frames; ++t) {
    const Frame out = mixFrame(renderVoicesOneByOne(stepShared()));
    out0[t] = out.left;
    out1[t] = out.right;
  }
}

// After each segment, the same in every mode: voices whose output ran away
// during it, or whose state has, are silenced and renewed.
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

void Engine::silenceVoice(unsigned voice)
{
  renewLane(groupOf(voice), laneOf(voice), floorToInt(0.01 * double(sampleRate)));
}

// A voice's frame counts only while the voice has not run away in this
// segment; the first frame out of bounds marks it for the end of the segment.
bool Engine::admitFrame(unsigned voice, float left, float right)
{
  if (runaway(left) || runaway(right)) runawayVoices |= 1u << voice;
  return !(runawayVoices >> voice & 1u);
}

Frame Engine::voiceFrame(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const LaneOps ops{laneOf(voice)};
  const SharedFrame shared{exciterGain.value, lowpassCutoff.value,
    approxHighpassCoefficient(highpassCutoff.value / sampleRate), propagation.value};
  const float noise = g.exciterDone[ops.lane] ? 0.0f : normalDraw(noiseRandom, 0.0f, 0.1666f);
  Frame f;
  processFrame(g, ops, noise, shared, sampleRate, f.left, f.right);
  return f;
}

void Engine::silenceTransition()
{
  for (uint32_t i = 0; i < 2 * transition.length; ++i) transition.frames[i] = 0.0f;
  transition.active = false;
}

void Engine::writeTail(unsigned voice)
{
  const uint32_t length = transition.length;
  if (length == 0) return;
  transition.active = true;
  const uint32_t start = transition.readIndex;
  transition.endIndex = start;
  for (uint32_t k = 0; k < length; ++k) {
    // Once the voice's own fade is over it is silent, not phase-inverted.
    if (voiceState(voice) == voiceFree) break;
    const Frame f = voiceFrame(voice);
    if (runaway(f.left) || runaway(f.right)) {
      silenceVoice(voice);
      break;
    }
    const float w = 1.0f - float(k) / float(length);
    float *frame = transition.frames + 2 * ((start + k) % length);
    frame[0] += w * f.left;
    frame[1] += w * f.right;
  }
}

void Engine::sortCandidates(uint32_t count)
{
  // "a before b": a is past its attack and quieter. Not a strict weak
  // ordering, so this exact insertion procedure decides the order.
  auto before = [this](unsigned a, unsigned b) {
    return envelopeStage(a) != stageAttack && voiceLevel(a) < voiceLevel(b);
  };
  for (uint32_t i = 0; i < count; ++i) candidates[i] = uint8_t(i);
  for (uint32_t p = 1; p < count; ++p) {
    const uint8_t c = candidates[p];
    if (before(c, candidates[0])) {
      for (uint32_t j = p; j > 0; --j) candidates[j] = candidates[j - 1];
      candidates[0] = c;
      continue;
    }
    uint32_t j = p;
    while (j > 0 && before(c, candidates[j - 1])) {
      candidates[j] = candidates[j - 1];
      --j;
    }
    candidates[j] = c;
  }
}

void Engine::noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity)
{
  FloatModeGuard guard;
  const uint32_t count = paramInt(ID::nUnison) + 1;
  chosenSize = 0;

  for (unsigned i = 0; i < voiceCount && chosenSize < count; ++i) {
    if (groupOf(i).noteId[laneOf(i)] == noteId || voiceState(i) == voiceFree)
      chosen[chosenSize++] = uint8_t(i);
  }

  if (chosenSize < count) {
    sortCandidates(voiceCount);
    for (unsigned i = 0; i < voiceCount && chosenSize < count; ++i) {
      const uint8_t c = candidates[i];
      bool taken = false;
      for (uint32_t j = 0; j < chosenSize; ++j) taken |= chosen[j] == c;
      if (taken) continue;
      if (tailsThisBlock < maxTailsPerBlock) {
        writeTail(c);
        ++tailsThisBlock;
      }
      chosen[chosenSize++] = c;
    }
  }

  float gain;
  // A velocity that is not a number counts as 0 rather than making the
  // voice's output not a number.
  if (velocityMap.zeroVelocityIsSilent && !(velocity > 0.0f)) {
    gain = 0.0f;
  } else {
    float db = velocityMap.minDecibels + velocityMap.rangeDecibels * velocity;
    db = db < velocityMap.minDecibels ? velocityMap.minDecibels : db;
    db = db > velocityMap.maxDecibels ? velocityMap.maxDecibels : db;
    gain = powf(10.0f, 0.05f * db);
  }

  if (paramInt(ID::retriggerNoise)) seedRandom(noiseRandom, paramInt(ID::seedNoise));
  if (paramInt(ID::retriggerComb)) seedRandom(combRandom, paramInt(ID::seedComb));
  if (paramInt(ID::retriggerString)) seedRandom(stringRandom, paramInt(ID::seedString));
  if (paramInt(ID::retriggerUnison)) seedRandom(unisonRandom, paramInt(ID::seedUnison));

  const float notePitch = float(pitch) + tuning / 100.0f;

  if (count == 1) {
    if (chosenSize > 0) trigger(chosen[0], noteId, notePitch, gain, 0.5f);
    return;
  }

  const float spread = float(paramFloat(ID::unisonSpread));
  const float detune = float(paramFloat(ID::unisonDetune));
  const float gainRandom = float(paramFloat(ID::unisonGainRandom));
  const bool detuneRandom = paramInt(ID::unisonDetuneRandom) != 0;

  for (uint32_t j = 0; j < count; ++j)
    unisonPans[j] = (0.5f - 0.5f * spread) + float(j) * spread / float(count - 1);

  for (uint32_t j = 0; j < count && j < chosenSize; ++j) {
    const float r1 = uniformDraw(unisonRandom);
    const float factor = detuneRandom ? r1 : 1.0f;
    const float pitchJ = notePitch + (factor * (float(j) * detune)) * notePitch;
    const float r2 = uniformDraw(unisonRandom);
    const float gainJ = ((1.0f - gainRandom) + gainRandom * r2) * gain;
    trigger(chosen[j], noteId, pitchJ, gainJ, unisonPans[j]);
  }
}

void Engine::noteOff(int32_t noteId)
{
  for (unsigned v = 0; v < nVoice; ++v)
    if (groupOf(v).noteId[laneOf(v)] == noteId && voiceState(v) != voiceFree) release(v);
}

void Engine::release(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned l = laneOf(voice);
  if (g.state[l] == voiceFree) return;
  g.state[l] = voiceReleased;
  g.stage[l] = stageRelease;
  g.envelopeK[l] = onePoleCoefficient(1.0 / double(g.releaseTime[l]), sampleRate);
}

// The vector path runs every sounding lane of a group on one shared write
// position. A lane joining its group is moved onto it: its comb memory is
// rotated (the combs ring on across notes), its string memory needs nothing
// because the trigger starts it afresh.
void Engine::alignLane(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned lane = laneOf(voice);
  bool othersSounding = false;
  for (unsigned l = 0; l < nLane; ++l)
    othersSounding |= l != lane && g.state[l] != voiceFree;
  if (!othersSounding) {
    g.commonCombWrite = g.combWrite[lane];
    g.commonStringWrite = g.stringWrite[lane];
    return;
  }
  const uint32_t shift = uint32_t(g.commonCombWrite - g.combWrite[lane]) & (combLength - 1);
  if (shift != 0) {
    float rotated[combLength];
    for (unsigned c = 0; c < nComb; ++c) {
      float *buffer = g.combBuffer[c];
      for (uint32_t e = 0; e < combLength; ++e)
        rotated[(e + shift) & (combLength - 1)] = buffer[e * nLane + lane];
      for (uint32_t e = 0; e < combLength; ++e) buffer[e * nLane + lane] = rotated[e];
    }
  }
  g.combWrite[lane] = g.commonCombWrite;
  g.stringWrite[lane] = g.commonStringWrite;
}

void Engine::trigger(unsigned voice, int32_t noteId, float pitch, float gain, float pan)
{
  if (mode == EngineMode::vector) alignLane(voice);

  VoiceGroup &g = groupOf(voice);
  const unsigned l = laneOf(voice);
  const float fs = sampleRate;

  g.velocityGain[l] = gain;
  g.pan[l] = pan;
  g.state[l] = voiceHeld;
  g.noteId[l] = noteId;
  g.level[l] = 1.0f;

  // Pitch.
  const float et = float(paramInt(ID::equalTemperament) + 1);
  const float steps = (float(int32_t(paramInt(ID::semitone)) - 120)
                        + float(int32_t(paramInt(ID::octave)) - 12) * et)
    + float(int32_t(paramInt(ID::milli)) - 1000) * 0.001f + pitch;
  const float ratio = exp2f((steps - 69.0f) / et);
  float frequency = float(paramInt(ID::pitchA4Hz) + 100) * ratio;

  // Exciter.
  const double attack = paramFloat(ID::exciterAttack);
  g.noiseMix[l] = float(paramFloat(ID::exciterNoiseMix));
  g.exciterCounter[l] = floorToInt(attack * double(fs));
  g.decaySamples[l] = floorToInt(paramFloat(ID::exciterDecay) * double(fs));
  g.decaying[l] = 0;
  g.exciterDone[l] = 0;
  // Above half the sample rate (or not a number, from a broken tuning): a
  // constant level instead of an oscillation.
  if (!(fabsf(frequency) <= 0.5f * fs)) frequency = 0.0f;
  float increment = frequency / fs;
  increment = increment < 0.0f ? 0.0f : (increment > 0.99999f ? 0.99999f : increment);
  g.phaseIncrement[l] = increment;
  float skew;
  if (frequency <= 1000.0f) {
    skew = 0.00001f;
  } else if (frequency - 1000.0f >= 4000.0f) {
    skew = 0.5f;
  } else {
    skew = (frequency - 1000.0f) * 0.00016666666f;
    skew = skew < 0.00001f ? 0.00001f : (skew > 0.5f ? 0.5f : skew);
  }
  g.skew[l] = skew;
  g.exciterLowpassState[l] = 0.0f;
  g.exciterLowpassK[l] = onePoleCoefficient(paramFloat(ID::exciterLowpassCutoff), fs);
  g.gateIncrement[l] = float(1.0 / (attack * double(fs)));
  g.gateK[l] = onePoleCoefficient(1.0 / attack, fs);
  g.gateValue[l] = 0.0f;
  g.gateRamp[l] = 0.0f;

  // End-of-note fade.
  g.fadeLength[l] = float(0.01 * double(fs));
  g.fadeCounter[l] = floorToInt(0.01 * double(fs));

  // Comb delays.
  const double randomComb = paramFloat(ID::randomComb);
  for (unsigned c = 0; c < nComb; ++c) {
    const double t = paramFloat(ID::combTime0 + c);
    const float lo = float(t - randomComb * t);
    const float hi = float(t + randomComb * t);
    const float time = uniformRange(combRandom, lo, hi);
    float d = floorf(time * fs);
    d = d >= 0.0f ? d : 0.0f;
    d = d > float(combLength - 1) ? float(combLength - 1) : d;
    g.combDelay[c][l] = int32_t(d);
  }

  // Strings.
  const double randomFrequency = paramFloat(ID::randomFrequency);
  for (unsigned s = 0; s < nString; ++s) {
    const double f = paramFloat(ID::frequency0 + s) * double(ratio);
    const double spread = (f - 12.0) * randomFrequency;
    const float lo = float(f - spread);
    const float hi = float(f + spread);
    const float freq = uniformRange(stringRandom, lo, hi);
    float delay = (fs + fs) / freq;
    if (delay > float(stringLength - 1))
      delay = float(stringLength - 1);
    else if (!(delay >= 0.0f))
      delay = 0.0f;
    const int32_t whole = int32_t(delay);
    g.whole[s][l] = whole;
    g.fraction[s][l] = delay - float(whole);
  }
  g.serial[l] = paramInt(ID::connection) != 0 ? -1 : 0;
  g.distance[l] = float(paramFloat(ID::distance));
  for (unsigned s = 0; s < nString; ++s) {
    g.lastInput[s][l] = 0.0f;
    g.lowpass[s][l] = 0.0f;
    g.highpass[s][l] = 0.0f;
  }
  if (mode == EngineMode::reference) {
    for (unsigned s = 0; s < nString; ++s)
      for (int32_t e = 0; e < stringStride; ++e) g.stringBuffer[s][l * stringStride + e] = 0.0f;
    g.stringFilled[l] = stringFilledCap;
  } else {
    g.stringFilled[l] = 0;
  }

  // Lowpass envelope; its value carries over from the previous note.
  const double a = paramFloat(ID::lowpassA);
  g.stage[l] = stageAttack;
  g.sustainLevel[l] = clamp01(paramFloat(ID::lowpassS));
  g.attackCounter[l] = floorToInt(a * double(fs));
  g.attackTime[l] = a;
  g.envelopeK[l] = onePoleCoefficient(1.0 / a, fs);
  g.decayTime[l] = float(paramFloat(ID::lowpassD));
  g.releaseTime[l] = float(paramFloat(ID::lowpassR));

  // Output highpass and compressor.
  float *highpassState[] = {g.hx0a, g.hx0b, g.hx1a, g.hx1b, g.hx2a, g.hx2b, g.hy0a, g.hy0b,
    g.hy1a, g.hy1b, g.hy2a, g.hy2b};
  for (float *field : highpassState) field[l] = 0.0f;
  const double compressorTime = paramFloat(ID::compressorTime);
  g.compressorOn[l] = paramInt(ID::compressor) != 0 ? -1 : 0;
  g.compressorK[l] = onePoleCoefficient(2.0 / compressorTime, fs);
  g.compressorGain[l] = 1.0f;
  g.compressorThreshold[l] = float(paramFloat(ID::compressorThreshold));
  g.targetGain[l] = 1.0f;
  g.peak[l] = 0.0f;
  g.holdCounter[l] = 0;
  g.holdSamples[l] = floorToInt(compressorTime * double(fs));
}

} // namespace DSPCORE_NAMESPACE
