// The engine's life: construction, preparing for a rate, reset and the
// parameters of each block; and the factories. Compiled with DSPCORE_NAMESPACE
// defined by the build.
#include "engine.hpp"
#include "floatmodeguard.hpp"
#include "guard.hpp"

#include "parameteraccess.hpp"
#include "shownvalue.hpp"

namespace DSPCORE_NAMESPACE {

namespace {

namespace ID = Steinberg::Synth::ParameterID;

// The smoothers' time constant.
constexpr double smoothingSeconds = 0.01;
// The tail of a stolen voice rendered into the transition buffer.
constexpr double stealFadeSeconds = 0.005;

} // namespace

Engine::Engine(EngineMode mode_)
  : param(KelmoraParameterAccess::create()),
    mode(mode_),
    params{},
    noteQueueCapacity(noteQueueReserve)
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
    : runs(rounded(TailStrings::bytesFor(length))),
      ring(rounded(sizeof(FrontResult<VecF, VecI>) * length)),
      active(rounded(sizeof(VecI) * length)),
      bytes(nTailGroup * (runs + ring) + nGroup * (ring + active))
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
