// The engine: compiled with DSPCORE_NAMESPACE defined by the build.
#include "engine.hpp"
#include "guard.hpp"

#include "parameteraccess.hpp"
#include "parametertable.hpp" // its offsets only, as compile-time constants

#include <cfloat>

#if defined(__x86_64__) || defined(_M_X64)
  #include <xmmintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

namespace {

namespace ID = Steinberg::Synth::ParameterID;

// A stored integer as the player sets it, with its parameter's offset:
// "octave" stores 11 for -1, "nVoice" 7 for eight voices.
template<uint32_t id> int32_t shown(uint32_t stored)
{
  constexpr int32_t offset = Steinberg::Synth::displayOffsetOf(id);
  return int32_t(stored) + offset;
}

// While the engine runs: denormals flushed to zero and read as zero, round
// to nearest, no exception traps, whatever the caller had; the caller's mode
// comes back afterwards.
struct FloatModeGuard {
#if defined(__x86_64__) || defined(_M_X64)
  static constexpr unsigned allExceptionsMasked = 0x1f80u;
  static constexpr unsigned flushToZero = 0x8000u;
  static constexpr unsigned denormalsAreZero = 0x0040u;
  static constexpr unsigned engineMode = allExceptionsMasked | flushToZero | denormalsAreZero;
  unsigned saved;
  FloatModeGuard() : saved(_mm_getcsr()) { _mm_setcsr(engineMode); }
  ~FloatModeGuard() { _mm_setcsr(saved); }
#endif
};

// The smoothers' time constant.
constexpr double smoothingSeconds = 0.01;
// The tail of a stolen voice rendered into the transition buffer.
constexpr double stealFadeSeconds = 0.005;
// Noise computed ahead at the end of a block, per frame of the block (at
// most; the stream's room may stop it first).
constexpr uint32_t noiseAheadPerFrame = 4;

} // namespace

Engine::Engine(EngineMode mode_)
  : param(KelmoraParameterAccess::create())
  , mode(mode_)
  , params{}
  , noteQueueCapacity(noteQueueReserve)
{
  // The table is the one member made before: without memory for the queue
  // it goes again, as no destructor runs for an engine never made.
  try {
    noteQueue = new NoteEvent[noteQueueReserve];
  } catch (...) {
    KelmoraParameterAccess::destroy(param);
    throw;
  }
  {
    FloatModeGuard guard; // the coefficients as every later read gives them
    readParameters();
  }
  // All memory zeros, then every lane as renewed, its string memory known
  // to be clear.
  memset(static_cast<void *>(groups), 0, sizeof groups);
  for (auto &g : groups) {
    for (unsigned l = 0; l < nLane; ++l) {
      renewLane(g, l, sampleRate);
      g.strings.markCleared(l);
    }
  }
  for (auto &t : tailGroups) t.reset();
}

void *Engine::operator new(size_t size) { return KelmoraLargeMemory::allocate(size); }
void Engine::operator delete(void *p) { KelmoraLargeMemory::release(p); }

Engine::~Engine()
{
  if (tailMemory) KelmoraLargeMemory::release(tailMemory);
  delete[] transition.frames;
  delete[] transition.fadeOut;
  delete[] noteQueue;
  KelmoraParameterAccess::destroy(param);
}

void Engine::readParameters()
{
  KelmoraParameterAccess::read(*param, params);
  coefficients = stageCoefficients(params, sampleRate);
}

void Engine::reloadSharedState()
{
  noise.seed(params.seedNoise);
  seedRandom(combRandom, params.seedComb);
  seedRandom(stringRandom, params.seedString);
  seedRandom(unisonRandom, params.seedUnison);
  lowpassCutoff.value = float(params.lowpassCutoff);
  highpassCutoff.value = float(params.highpassCutoff);
  exciterGain.value = float(params.exciterGain);
  propagation.value = float(params.propagation);
  outputGain.value = float(params.gain * params.boost);
  noise.fill(NoiseStream::capacity);
}

// The tails' memory for tails of `length` frames on the vector path, in
// one block: each tail group's runs and ring, and the steals' scratch.
struct Engine::TailLayout {
  static constexpr size_t alignment = 64;
  size_t runs, ring, active, bytes;

  static size_t rounded(size_t bytes) { return (bytes + alignment - 1) / alignment * alignment; }
  explicit TailLayout(uint32_t length)
    : runs(rounded(TailStrings::bytesFor(length)))
    , ring(rounded(sizeof(FrontResult<VecF, VecI>) * length))
    , active(rounded(sizeof(VecI) * length))
    , bytes(nTailGroup * (runs + ring) + nGroup * (ring + active))
  {
  }
};

void Engine::placeTails(uint32_t length)
{
  const TailLayout layout(length);
  char *at = static_cast<char *>(tailMemory);
  for (auto &t : tailGroups) {
    t.strings.place(reinterpret_cast<float *>(at), length);
    at += layout.runs;
    t.front = reinterpret_cast<FrontResult<VecF, VecI> *>(at);
    at += layout.ring;
  }
  for (auto &t : tails) {
    t.front = reinterpret_cast<FrontResult<VecF, VecI> *>(at);
    at += layout.ring;
    t.active = reinterpret_cast<VecI *>(at);
    at += layout.active;
  }
}

void Engine::setAllFree()
{
  for (auto &g : groups)
    for (unsigned l = 0; l < nLane; ++l) g.state[l] = voiceFree;
}

void Engine::prepare(double rate)
{
  FloatModeGuard guard;
  const float fs = float(rate);
  const uint32_t length = uint32_t(floorToInt(stealFadeSeconds * double(fs)) + 1);
  // Everything the new rate needs is allocated before anything changes: if
  // an allocation fails, the engine stays as it was. (No standard library
  // owners here: their code would be shared between the builds.)
  float *frames = nullptr, *fadeOut = nullptr;
  void *tailBlock = nullptr;
  const size_t tailBytes = mode == EngineMode::vector ? TailLayout(length).bytes : 0;
  try {
    if (length > transition.capacity) {
      frames = new float[2 * size_t(length)];
      fadeOut = new float[length];
    }
    if (tailBytes > tailMemoryBytes) tailBlock = KelmoraLargeMemory::allocate(tailBytes);
  } catch (...) {
    delete[] frames;
    delete[] fadeOut;
    throw;
  }
  if (frames) {
    delete[] transition.frames;
    delete[] transition.fadeOut;
    transition.frames = frames;
    transition.fadeOut = fadeOut;
    transition.capacity = length;
  }
  if (tailBlock) {
    if (tailMemory) KelmoraLargeMemory::release(tailMemory);
    memset(tailBlock, 0, tailBytes);
    tailMemory = tailBlock;
    tailMemoryBytes = tailBytes;
  }

  sampleRate = fs;
  readParameters();
  smoothingCoefficient = onePoleCoefficient(
    clampDouble(1.0 / smoothingSeconds, 0.0, double(sampleRate) / 2.0), sampleRate);
  transition.length = length;
  for (uint32_t i = 0; i < 2 * length; ++i) transition.frames[i] = 0.0f;
  for (uint32_t k = 0; k < length; ++k) transition.fadeOut[k] = 1.0f - float(k) / float(length);
  if (mode == EngineMode::vector) placeTails(length);
  transition.active = false;
  transition.readIndex = 0;
  transition.endIndex = 0;
  endTails();

  for (auto &g : groups) g.envelope.prepare(sampleRate);
  reloadSharedState();
  setAllFree();
}

void Engine::reset()
{
  FloatModeGuard guard;
  readParameters();
  reloadSharedState();
  setAllFree();
}

void Engine::updateParameters(float)
{
  FloatModeGuard guard;
  readParameters();
  lowpassCutoff.target = float(params.lowpassCutoff);
  highpassCutoff.target = float(params.highpassCutoff);
  exciterGain.target = float(params.exciterGain);
  propagation.target = float(params.propagation);
  voiceCount = uint8_t(shown<ID::nVoice>(params.nVoice));
  outputGain.target = float(params.gain * params.boost);

  for (unsigned v = 0; v < nVoice; ++v)
    if (voiceState(v) != voiceFree)
      groupOf(v).envelope.update(laneOf(v), params, coefficients, sampleRate);
}

// ---- Note events -------------------------------------------------------------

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

void Engine::noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity)
{
  FloatModeGuard guard;
  const uint32_t count = uint32_t(shown<ID::nUnison>(params.nUnison));
  chooseVoices(noteId, count);
  const float gain = velocityGain(velocity);
  reseedOnNote();
  const float notePitch = float(pitch) + tuning / 100.0f;

  if (count == 1) {
    if (chosenSize > 0) trigger(chosen[0], noteId, notePitch, gain, 0.5f);
    return;
  }

  const float spread = float(params.unisonSpread);
  const float detune = float(params.unisonDetune);
  const float gainRandom = float(params.unisonGainRandom);
  const bool detuneRandom = params.unisonDetuneRandom != 0;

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

// ---- Voices --------------------------------------------------------------------

// Voices of the same note id or free ones first; then, in steal order,
// sounding voices, whose next moments go into the transition buffer.
void Engine::chooseVoices(int32_t noteId, uint32_t count)
{
  chosenSize = 0;
  for (unsigned i = 0; i < voiceCount && chosenSize < count; ++i) {
    if (groupOf(i).noteId[laneOf(i)] == noteId || voiceState(i) == voiceFree)
      chosen[chosenSize++] = uint8_t(i);
  }
  if (chosenSize == count) return;

  sortCandidates(voiceCount);
  uint32_t stolenCount = 0;
  for (unsigned i = 0; i < voiceCount && chosenSize < count; ++i) {
    const uint8_t c = candidates[i];
    bool taken = false;
    for (uint32_t j = 0; j < chosenSize; ++j) taken |= chosen[j] == c;
    if (taken) continue;
    if (startsTail(c, stolenCount)) {
      stolen[stolenCount++] = c;
      ++tailsThisBlock;
    }
    chosen[chosenSize++] = c;
  }
  writeTails(stolenCount);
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

float Engine::velocityGain(float velocity) const
{
  // A velocity that is not a number counts as 0 rather than making the
  // voice's output not a number.
  if (velocityMap.zeroVelocityIsSilent && !(velocity > 0.0f)) return 0.0f;
  float db = velocityMap.minDecibels + velocityMap.rangeDecibels * velocity;
  db = db < velocityMap.minDecibels ? velocityMap.minDecibels : db;
  db = db > velocityMap.maxDecibels ? velocityMap.maxDecibels : db;
  return PortableMath::exp10f(0.05f * db);
}

void Engine::reseedOnNote()
{
  if (params.retriggerNoise) noise.seed(params.seedNoise);
  if (params.retriggerComb) seedRandom(combRandom, params.seedComb);
  if (params.retriggerString) seedRandom(stringRandom, params.seedString);
  if (params.retriggerUnison) seedRandom(unisonRandom, params.seedUnison);
}

// Frequency ratio of a pitch to A4 in the chosen temperament, with the
// transposition parameters.
float Engine::pitchRatio(float pitch) const
{
  constexpr float centsPerMilli = 0.001f;
  constexpr float a4Note = 69.0f;
  const float et = float(shown<ID::equalTemperament>(params.equalTemperament));
  const float steps = (float(shown<ID::semitone>(params.semitone))
                        + float(shown<ID::octave>(params.octave)) * et)
    + float(shown<ID::milli>(params.milli)) * centsPerMilli + pitch;
  return PortableMath::exp2f((steps - a4Note) / et);
}

void Engine::trigger(unsigned voice, int32_t noteId, float pitch, float gain, float pan)
{
  if (mode == EngineMode::vector) alignLane(voice);

  VoiceGroup &g = groupOf(voice);
  const unsigned l = laneOf(voice);
  const float fs = sampleRate;
  g.velocityGain[l] = gain;
  g.state[l] = voiceHeld;
  g.noteId[l] = noteId;
  g.level[l] = 1.0f;

  const float ratio = pitchRatio(pitch);
  const float frequency = float(shown<ID::pitchA4Hz>(params.pitchA4Hz)) * ratio;

  g.exciter.trigger(l, params, coefficients, frequency, fs);
  g.output.trigger(l, pan, fs);
  g.combs.trigger(l, params, combRandom, fs);
  g.strings.trigger(l, params, ratio, stringRandom, fs, mode == EngineMode::reference,
    ringReadByTails(voice) ? g.strings.ringMask[l] : 0);
  g.envelope.trigger(l, params, coefficients, fs);
  g.highpass.trigger(l);
  g.compressor.trigger(l, params, coefficients, fs);
}

// Whether a playing tail reads the voice's ring in place: its new note then
// keeps that ring where it is long enough.
bool Engine::ringReadByTails(unsigned voice) const
{
  const StringNetwork &strings = groups[voice / nLane].strings;
  for (const auto &t : tailGroups)
    for (unsigned l = 0; l < nLane; ++l)
      if (t.live[l] && t.strings.readsRingOf(l, strings, laneOf(voice))) return true;
  return false;
}

// The vector path runs every sounding lane of a group on one shared write
// position. A lane joining its group is moved onto it.
void Engine::alignLane(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned lane = laneOf(voice);
  bool othersSounding = false;
  for (unsigned l = 0; l < nLane; ++l)
    othersSounding |= l != lane && g.state[l] != voiceFree;
  if (othersSounding) {
    g.combs.joinCommonPosition(lane);
    g.strings.joinCommonPosition(lane);
  } else {
    g.combs.leadPosition(lane);
    g.strings.leadPosition(lane);
  }
}

void Engine::release(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned l = laneOf(voice);
  if (g.state[l] == voiceFree) return;
  g.state[l] = voiceReleased;
  g.envelope.release(l, sampleRate);
}

void Engine::silenceTransition()
{
  for (uint32_t i = 0; i < 2 * transition.length; ++i) transition.frames[i] = 0.0f;
  transition.active = false;
  endTails();
}

// Whether a stolen voice (the index-th of its note-on) gets its tail: on the
// vector path while a tail lane is free, which it then takes (noted in
// stolenTail), the voice's own lane of a tail group if one is free; one
// voice at a time within the per-block limit.
bool Engine::startsTail(unsigned voice, uint32_t index)
{
  if (mode != EngineMode::vector) return tailsThisBlock < maxTailsPerBlock;
  if (transition.length == 0) return false;
  const unsigned own = laneOf(voice);
  for (unsigned pass = 0; pass < 2; ++pass)
    for (unsigned g = 0; g < nTailGroup; ++g)
      for (unsigned l = 0; l < nLane; ++l) {
        if (tailGroups[g].busy[l] || (pass == 0 && l != own)) continue;
        tailGroups[g].live[l] = tailGroups[g].busy[l] = -1;
        stolenTail[index] = TailRef{uint8_t(g), uint8_t(l)};
        return true;
      }
  return false;
}

void Engine::endTails()
{
  for (auto &t : tailGroups)
    for (unsigned l = 0; l < nLane; ++l) t.live[l] = t.busy[l] = 0;
  tailCount = 0;
}

// The next moments of the stolen voices, faded out, into the transition
// buffer, each voice's tail added after the previous one's.
void Engine::writeTails(uint32_t count)
{
  if (count == 0 || transition.length == 0) return;
  transition.active = true;
  transition.endIndex = transition.readIndex;
  if (mode == EngineMode::vector) {
    startTails(count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) writeTail(stolen[i]);
}

void Engine::writeTail(unsigned voice)
{
  const uint32_t length = transition.length;
  const uint32_t start = transition.readIndex;
  VoiceGroup &g = groupOf(voice);
  const LaneOps ops{laneOf(voice)};
  const SharedFrame shared = currentShared();
  bool ranAway = false, frontRanAway = false;
  for (uint32_t k = 0; k < length; ++k) {
    // Once the voice's own fade is over it is silent, not phase-inverted.
    if (voiceState(voice) == voiceFree) break;
    const float noise = drawNoise(g, ops.lane);
    const auto front = frontStep(g, ops, noise, shared, sampleRate, excitationOf(g, ops));
    frontRanAway |= stateRunaway(front.stringInput);
    const float mix = g.strings.step(ops, front.stringInput, front.lowpassCoefficient, shared);
    Frame f;
    outputStep(g, ops, mix, front, f.left, f.right);
    // A tail that runs away is dropped from that frame on (it draws noise
    // until its end, as side by side).
    ranAway |= runaway(f.left) || runaway(f.right);
    if (ranAway) continue;
    const float w = transition.fadeOut[k];
    float *frame = transition.frames + 2 * ((start + k) % length);
    frame[0] += w * f.left;
    frame[1] += w * f.right;
  }
  // What it hands on to its new note running away by the end of its tail
  // renews it before that note starts.
  if (frontRanAway || carriesRunaway(g, ops.lane)) silenceVoice(voice);
}

// The same tails on the vector path: the stolen voices' front ends over the
// whole tails now, all stolen lanes of a group in one vector; their strings
// and output stages as they play (renderTails), each in the tail lane it
// took.
void Engine::startTails(uint32_t count)
{
  const SharedFrame shared = currentShared();
  tailFrontEnds(count, shared);

  // The tails moved the stolen voices' comb positions on alone; bring them
  // back to their group's now, all lanes in one pass, rather than lane by
  // lane at each trigger. A group whose every sounding voice was stolen
  // takes their position instead.
  VecI moved[nGroup] = {};
  for (uint32_t i = 0; i < count; ++i) moved[stolen[i] / nLane][laneOf(stolen[i])] = -1;
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    CombBank &combs = groups[gi].combs;
    const VecOps all{VecOps::splatInt(-1)};
    const VecI others = (all.load(groups[gi].state) != voiceFree) & ~moved[gi];
    if (anyLane(moved[gi]) && !anyLane(others) && combs.sharePosition(moved[gi]))
      combs.leadPosition(firstLane(moved[gi]));
    else
      combs.rejoinCommonPosition(moved[gi]);
  }

  frontEndsToTailGroups(count);
  // As one at a time: a front end that ran away in the tail renews the voice
  // for its new note (the tail plays until its output runs away).
  VecI frontRanAway[nGroup] = {};
  for (unsigned gi = 0; gi < nGroup; ++gi)
    for (uint32_t k = 0; k < tails[gi].frames; ++k)
      frontRanAway[gi] |= tails[gi].active[k] & stateRunaway(tails[gi].front[k].stringInput);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    const TailRef to = stolenTail[i];
    TailGroup &t = tailGroups[to.group];
    t.strings.takeOver(to.lane, groupOf(v).strings, l, shared);
    t.takeOutputOver(to.lane, groupOf(v), l);
    tailOrder[tailCount++] = to;
    if (frontRanAway[v / nLane][l] || carriesRunaway(groupOf(v), l)) silenceVoice(v);
  }
}

// Each tail's front end into its tail lane, frame by frame where the
// transition buffer will play it, and how many frames it sounds: a vector at
// a time for the stolen lanes of a group whose tails keep their lanes in
// the same tail group, lane by lane for the others.
void Engine::frontEndsToTailGroups(uint32_t count)
{
  const uint32_t length = transition.length;
  VecI lanes[nGroup][nTailGroup] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    const TailRef to = stolenTail[i];
    if (to.lane == l) {
      lanes[v / nLane][to.group][l] = -1;
      continue;
    }
    const TailLanes &from = tails[v / nLane];
    TailGroup &into = tailGroups[to.group];
    uint32_t k = 0;
    for (uint32_t slot = transition.readIndex; k < from.frames && from.active[k][l]; ++k) {
      copyLane(into.front[slot], to.lane, from.front[k], l);
      slot = slot + 1 == length ? 0 : slot + 1;
    }
    into.length[to.lane] = int32_t(k);
  }
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    for (unsigned tg = 0; tg < nTailGroup; ++tg) {
      const VecI m = lanes[gi][tg];
      if (!anyLane(m)) continue;
      const TailLanes &from = tails[gi];
      TailGroup &into = tailGroups[tg];
      VecI sounding{};
      uint32_t slot = transition.readIndex;
      for (uint32_t k = 0; k < from.frames && anyLane(VecI(from.active[k] & m)); ++k) {
        selectLanes(m, into.front[slot], from.front[k]);
        sounding -= from.active[k] & m; // one for each sounding frame (masks are -1)
        slot = slot + 1 == length ? 0 : slot + 1;
      }
      for (unsigned l = 0; l < nLane; ++l)
        if (m[l]) into.length[l] = sounding[l];
    }
  }
}

// The stolen voices' front ends over their tails, all stolen lanes of a
// group in one vector, in three passes: how long each tail sounds, the
// noise in the order the reference engine draws it (voice after voice),
// then the bursts through the combs and gates.
void Engine::tailFrontEnds(uint32_t count, const SharedFrame &shared)
{
  VecI lanes[nGroup] = {};
  for (uint32_t i = 0; i < count; ++i) lanes[stolen[i] / nLane][laneOf(stolen[i])] = -1;
  for (unsigned gi = 0; gi < nGroup; ++gi) tails[gi].frames = 0;
  for (unsigned gi = 0; gi < nGroup; ++gi)
    if (anyLane(lanes[gi])) tailEnvelopes(gi, lanes[gi], shared);
  drawTailNoise(count);
  for (unsigned gi = 0; gi < nGroup; ++gi) {
    if (!anyLane(lanes[gi])) continue;
    // Stolen lanes whose combs have rung out give their strings zeros,
    // which the tails' front ends start as.
    CombBank &combs = groups[gi].combs;
    const VecOps all{VecOps::splatInt(-1)};
    const VecI done = all.load(groups[gi].exciter.done);
    const VecI unknown = lanes[gi] & done & ~all.load(combs.silent);
    if (anyLane(unknown)) all.store(combs.silent, all.load(combs.silent) | combs.silentOf(unknown));
    if (!allLanes(~lanes[gi] | (done & all.load(combs.silent)))) tailExcitations(gi, shared);
  }
}

// The envelopes and fades of a group's stolen lanes, which need no noise and
// tell which frames each tail sounds in; their string inputs start as zeros.
void Engine::tailEnvelopes(unsigned group, VecI lanes, const SharedFrame &shared)
{
  VoiceGroup &g = groups[group];
  TailLanes &tail = tails[group];
  const VecOps all{VecOps::splatInt(-1)};
  uint32_t k = 0;
  for (; k < transition.length; ++k) {
    // Once a voice's own fade is over it is silent, not phase-inverted.
    const VecI active = lanes & (all.load(g.state) != voiceFree);
    if (!anyLane(active)) break;
    const VecOps ops{active};
    FrontResult<VecF, VecI> front;
    envelopeStep(g, ops, shared, sampleRate, front);
    tail.active[k] = active;
    tail.front[k].stringInput = VecF{};
    tail.front[k].lowpassCoefficient = select(active, front.lowpassCoefficient, VecF{});
    tail.front[k].fade.factor = select(active, front.fade.factor, VecF{});
    tail.front[k].fade.fading = active & front.fade.fading;
  }
  tail.frames = k;
}

// Each tail's noise, voice after voice, where its string input will go.
void Engine::drawTailNoise(uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned v = stolen[i], l = laneOf(v);
    TailLanes &tail = tails[v / nLane];
    const uint32_t drawing = uint32_t(groupOf(v).exciter.framesDrawingNoise(l));
    for (uint32_t k = 0; k < tail.frames && k < drawing && tail.active[k][l]; ++k)
      tail.front[k].stringInput[l] = noise.draw();
  }
}

// The bursts of a group's tails through the combs and the gates, on their
// noise. The vector comb step writes at the group's shared position, which
// every sounding lane is on (a trigger aligns it, tails rejoin it); the
// tails move only their own lanes on.
void Engine::tailExcitations(unsigned group, const SharedFrame &shared)
{
  VoiceGroup &g = groups[group];
  TailLanes &tail = tails[group];
  const int32_t commonWrite = g.combs.commonWrite;
  // Bursts only end, so what the first frame needs holds for all.
  const Excitation excitation = excitationOf(g, VecOps{tail.active[0]});
  for (uint32_t k = 0; k < tail.frames; ++k) {
    const VecI active = tail.active[k];
    const VecF x = excitationStep(g, VecOps{active}, tail.front[k].stringInput, shared, excitation);
    tail.front[k].stringInput = select(active, x, VecF{});
  }
  g.combs.commonWrite = commonWrite;
}

// The tails from tailOrder[from] on over the next `frames` frames: at the
// start of a block every tail playing over the whole block, at a steal the
// tails it started over the rest of the block, so that each runs before the
// voices write the rings it reads, and a block's tail work does not grow
// with the note events that split it. A segment at a time, a tail group at
// a time, then into the transition buffer tail after tail in the order of
// their steals, as if each had been added whole at its steal.
void Engine::renderTails(uint32_t from, uint32_t frames)
{
  uint32_t slot = transition.readIndex; // the transition frame the first frame plays in
  for (uint32_t done = 0; done < frames && tailCount > from; done += segmentCapacity) {
    const uint32_t n = frames - done < segmentCapacity ? frames - done : segmentCapacity;
    renderTailSegment(from, n, slot);
    slot = (slot + n) % transition.length;
  }
}

// A tail that runs away is dropped from that frame on.
void Engine::renderTailSegment(uint32_t from, uint32_t frames, uint32_t firstSlot)
{
  VecI lanes[nTailGroup] = {};
  for (uint32_t i = from; i < tailCount; ++i) lanes[tailOrder[i].group][tailOrder[i].lane] = -1;
  VecF left[nTailGroup][segmentCapacity], right[nTailGroup][segmentCapacity];
  VecI firstFrame[nTailGroup];
  // Lanes whose output ran away in the segment, checked on whole vectors.
  VecI ranAway[nTailGroup] = {};
  for (unsigned g = 0; g < nTailGroup; ++g) {
    if (!anyLane(lanes[g])) continue;
    firstFrame[g] = VecOps{lanes[g]}.load(tailGroups[g].strings.frame);
    renderTailGroup(g, lanes[g], frames, firstSlot, left[g], right[g]);
    for (uint32_t k = 0; k < frames; ++k) ranAway[g] |= runaway(left[g][k]) | runaway(right[g][k]);
  }

  const uint32_t length = transition.length;
  uint32_t kept = from;
  for (uint32_t i = from; i < tailCount; ++i) {
    const TailRef tail = tailOrder[i];
    TailGroup &t = tailGroups[tail.group];
    const unsigned l = tail.lane;
    const uint32_t first = uint32_t(firstFrame[tail.group][l]);
    const uint32_t sounding = uint32_t(t.length[l]);
    uint32_t playing = sounding - first < frames ? sounding - first : frames;
    bool ended = first + frames >= sounding;
    if (ranAway[tail.group][l]) {
      for (uint32_t k = 0; k < playing; ++k)
        if (runaway(left[tail.group][k][l]) || runaway(right[tail.group][k][l])) {
          playing = k;
          ended = true;
          break;
        }
    }
    const float *w = transition.fadeOut + first;
    uint32_t slot = firstSlot;
    for (uint32_t k = 0; k < playing; ++k) {
      float *frame = transition.frames + 2 * slot;
      frame[0] += w[k] * left[tail.group][k][l];
      frame[1] += w[k] * right[tail.group][k][l];
      slot = slot + 1 == length ? 0 : slot + 1;
    }
    if (ended)
      t.live[l] = 0;
    else
      tailOrder[kept++] = tail;
  }
  tailCount = kept;
}

// Strings and output stages of a tail group's lanes of `lanes` over the
// next frames of their tails, the first at transition frame `slot`.
void Engine::renderTailGroup(
  unsigned group, VecI lanes, uint32_t frames, uint32_t slot, VecF *left, VecF *right)
{
  TailGroup &t = tailGroups[group];
  const VecOps all{VecOps::splatInt(-1)};
  const VecI first = all.load(t.strings.frame);
  const VecI sounding = all.load(t.length);
  VecI masks[segmentCapacity];
  FrontResult<VecF, VecI> front[segmentCapacity];
  StringSegment strings;
  for (uint32_t k = 0; k < frames; ++k) {
    masks[k] = lanes & (first + int32_t(k) < sounding);
    front[k] = t.front[slot];
    strings.x[k] = front[k].stringInput;
    strings.lowpassCoefficient[k] = front[k].lowpassCoefficient;
    slot = slot + 1 == transition.length ? 0 : slot + 1;
  }
  strings.frames = frames;
  strings.start = 0;
  strings.shared = nullptr;
  t.strings.runSegment(VecOps{lanes}, strings);
  outputSegment(t.highpass, t.compressor, t.velocityGain, t.pan, masks, strings.sum, front, frames,
    left, right);
}

// What every voice reads in a frame rendered outside the sample loop.
SharedFrame Engine::currentShared() const
{
  return SharedFrame{exciterGain.value, lowpassCutoff.value,
    approxHighpassCoefficient(highpassCutoff.value / sampleRate), propagation.value};
}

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
    all.store(g.combs.silent, all.load(g.combs.silent) | g.combs.silentOf(candidates));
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
    approxHighpassCoefficient(highpassCutoff.value / sampleRate), propagation.value};
}

// Sounding voices whose burst still runs draw from the one noise generator,
// in voice order.
float Engine::drawNoise(const VoiceGroup &g, unsigned lane)
{
  return g.exciter.drawsNoise(lane) ? noise.draw() : 0.0f;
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

// ---- Factories -------------------------------------------------------------------

DSPInterface *createEngine()
{
  // All lanes at once pay off only with 256-bit or wider vectors.
#if defined(__AVX__)
  return new Engine(EngineMode::vector);
#else
  return new Engine(EngineMode::laneAtATime);
#endif
}

DSPInterface *createReferenceEngine() { return new Engine(EngineMode::reference); }

} // namespace DSPCORE_NAMESPACE
