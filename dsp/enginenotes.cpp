// The engine's note events and voices: the note queue, voice choice and
// stealing, unison, and each voice's trigger and release.
#include "engine.hpp"
#include "floatmodeguard.hpp"
#include "shownvalue.hpp"

namespace DSPCORE_NAMESPACE {

namespace ID = Steinberg::Synth::ParameterID;

// ---- Note events -------------------------------------------------------------

void Engine::queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning,
                       float velocity)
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
  const float steps =
    (float(shown<ID::semitone>(params.semitone)) + float(shown<ID::octave>(params.octave)) * et) +
    float(shown<ID::milli>(params.milli)) * centsPerMilli + pitch;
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

// The vector path runs every sounding lane of a group on one shared write
// position. A lane joining its group is moved onto it.
void Engine::alignLane(unsigned voice)
{
  VoiceGroup &g = groupOf(voice);
  const unsigned lane = laneOf(voice);
  bool othersSounding = false;
  for (unsigned l = 0; l < nLane; ++l) othersSounding |= l != lane && g.state[l] != voiceFree;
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

} // namespace DSPCORE_NAMESPACE
