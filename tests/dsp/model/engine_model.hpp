// A plain, unoptimised model of the engine: one voice at a time, every
// trigger clearing all string memory, a growing note queue and the literal
// steal sort. It shares no code with the engine builds but the parameter
// table and the portable maths functions (in a namespace of its own), so
// the optimised builds must match it sample for sample.
//
// The model follows the engine in three places where the straightforward
// reading would misbehave:
//   - the lowpass attack ends when its countdown reaches 0 or below, so a
//     countdown that starts at 0 cannot run forever;
//   - an exciter decay of 0 samples ends the burst instead of dividing by 0;
//   - a stolen voice whose own fade runs out while its tail is being written
//     contributes silence from then on.
// Per-block envelope updates leave the attack countdown alone; the scripts
// never change "lowpassA" while a note is in its attack, so the engine's rule
// for a changed attack time is not modelled.
#pragma once

#include "parameter.hpp"

// The engine's own logf, exp2f, exp10f (for powf(10, x)) and cos, which give
// the same bits everywhere.
#define DSPCORE_NAMESPACE KelmoraModel
#include "portablemath.hpp"
#undef DSPCORE_NAMESPACE

#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KelmoraModel {

namespace ID = Steinberg::Synth::ParameterID;
using Steinberg::Synth::GlobalParameter;

// The engine computes in one floating-point mode whatever the caller's:
// round to nearest, no traps, denormals flushed to zero and read as zero.
// The model must round the same way and give the caller its own mode back.
struct EngineFloatMode {
  static constexpr unsigned mode = 0x1f80u | 0x8000u | 0x0040u;
  unsigned saved = _mm_getcsr();
  EngineFloatMode() { _mm_setcsr(mode); }
  ~EngineFloatMode() { _mm_setcsr(saved); }
  EngineFloatMode(const EngineFloatMode &) = delete;
  EngineFloatMode &operator=(const EngineFloatMode &) = delete;
};

// ---- Building blocks -------------------------------------------------------

// Minimal standard generator: multiplier 48271, modulus 2^31 - 1.
struct Generator {
  uint32_t state = 1;

  void seed(uint32_t s)
  {
    state = s % 2147483647u;
    if (state == 0) state = 1;
  }

  void step() { state = uint32_t((uint64_t(48271) * state) % 2147483647u); }

  // The state is rounded to float before the subtraction, so 1.0 can come out.
  float uniform()
  {
    step();
    return (float(state) - 1.0f) / 2147483648.0f;
  }

  // lo may exceed hi; the formula is used as it stands.
  float uniform(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  // Polar method in float, a drawn before b; the second value is thrown away.
  float normal(float mean, float deviation)
  {
    for (;;) {
      const float a = uniform();
      const float p = (a + a) - 1.0f;
      const float b = uniform();
      const float q = b * 2.0f - 1.0f;
      const float s = q * q + p * p;
      if (s >= 1.0f || s == 0.0f) continue;
      return p * std::sqrt(-2.0f * PortableMath::logf(s) / s) * deviation + mean;
    }
  }
};

// Exact one-pole lowpass coefficient for a -3 dB point at fc, in double.
inline float onePoleCoefficient(double fc, double fs)
{
  const double c = PortableMath::cos(2.0 * M_PI * fc / fs);
  return float(std::sqrt(c * c - 4.0 * c + 3.0) - (1.0 - c));
}

inline float limit01(double x) { return float(std::min(1.0, std::max(0.0, x))); }

struct Smoother {
  float value = 0.0f;
  float target = 0.0f;

  void step(float coefficient) { value += coefficient * (target - value); }
};

// ---- Shared state ----------------------------------------------------------

struct TransitionBuffer {
  std::vector<std::array<float, 2>> frames;
  bool active = false;
  uint32_t readIndex = 0;
  uint32_t endIndex = 0;
};

// What every voice reads while it renders.
struct SharedState {
  float sampleRate = 44100.0f;
  Generator noiseRandom, combRandom, stringRandom, unisonRandom;
  Smoother lowpassCutoff, highpassCutoff, exciterGain, propagation, outputGain;
  TransitionBuffer transition;
};

// Parameters as raw values, double for scaled ones and unsigned for integers.
struct Parameters {
  const GlobalParameter &table;
  double real(uint32_t id) const { return table.value[id]->getFloat(); }
  uint32_t integer(uint32_t id) const { return table.value[id]->getInt(); }
};

// ---- Exciter: saw and noise burst, lowpass, gate ----------------------------

struct Exciter {
  int32_t counter = 0;
  int32_t decaySamples = 0;
  bool decaying = false;
  bool done = false;
  float noiseMix = 0.0f;
  float phaseIncrement = 0.0f;
  float phase = 0.0f; // never reset, so retriggers start mid-cycle
  float skew = 0.0f;
  float lowpassK = 0.0f;
  float lowpassState = 0.0f;
  float gateK = 0.0f;
  float gateValue = 0.0f;
  float gateRamp = 0.0f;
  float gateIncrement = 0.0f;

  void trigger(const Parameters &p, float frequency, float fs)
  {
    noiseMix = float(p.real(ID::exciterNoiseMix));
    counter = int32_t(std::floor(p.real(ID::exciterAttack) * fs));
    decaySamples = int32_t(std::floor(p.real(ID::exciterDecay) * fs));
    decaying = false;
    done = false;

    if (std::fabs(frequency) > 0.5f * fs) frequency = 0.0f;
    phaseIncrement = std::min(0.99999f, std::max(0.0f, frequency / fs));

    // Falling saw up to 1 kHz, turning into a triangle by 4 kHz to keep the
    // high harmonics down.
    if (frequency <= 1000.0f)
      skew = 0.00001f;
    else if (frequency - 1000.0f >= 4000.0f)
      skew = 0.5f;
    else
      skew = std::min(0.5f, std::max(0.00001f, (frequency - 1000.0f) * 0.00016666666f));

    lowpassState = 0.0f;
    lowpassK = onePoleCoefficient(p.real(ID::exciterLowpassCutoff), fs);

    const double attack = p.real(ID::exciterAttack);
    gateIncrement = float(1.0 / (attack * fs));
    gateK = onePoleCoefficient(1.0 / attack, fs);
    gateValue = 0.0f;
    gateRamp = 0.0f;
  }

  float burst(SharedState &shared)
  {
    if (done) return 0.0f;

    phase += phaseIncrement;
    if (phase >= skew) phase -= 1.0f;
    const float saw = phase >= 0.0f ? phase / skew - 0.5f : phase / (skew - 1.0f) - 0.5f;
    // Drawn even when the mix is all saw, so the noise sequence never depends on it.
    const float noise = shared.noiseRandom.normal(0.0f, 0.1666f);

    counter -= 1;
    float s = saw + (noise - saw) * noiseMix;
    if (decaying) {
      if (counter <= 0) done = true;
      // A decay of 0 samples would divide by 0: the burst just ends.
      s = decaySamples > 0 ? float(counter) * s / float(decaySamples) : 0.0f;
    } else if (counter <= 0) {
      counter = decaySamples; // this sample keeps full level
      decaying = true;
    }

    lowpassState += lowpassK * (s - lowpassState);
    return lowpassState * shared.exciterGain.value;
  }

  // Runs on every sample, also after the burst is over.
  float gate()
  {
    gateRamp += gateIncrement;
    gateValue += gateK * (std::min(gateRamp, 1.0f) - gateValue);
    return gateValue;
  }
};

// ---- Comb delays ------------------------------------------------------------

// The buffer, write index and last output survive a trigger: the combs ring
// on across notes.
struct CombDelay {
  static constexpr uint32_t size = 512;
  std::array<float, size> buffer{};
  uint32_t writeIndex = 0;
  uint32_t readIndex = 0;
  float last = 0.0f;

  void trigger(double time, double randomness, Generator &random, float fs)
  {
    const float lo = float(time - randomness * time);
    const float hi = float(time + randomness * time);
    const float drawn = random.uniform(lo, hi);
    const float delay = std::min(float(size - 1), std::max(0.0f, std::floor(drawn * fs)));
    int32_t read = int32_t(writeIndex) - int32_t(delay);
    if (read < 0) read += int32_t(size);
    readIndex = uint32_t(read);
  }

  float process(float x)
  {
    writeIndex = (writeIndex + 1) % size;
    buffer[writeIndex] = x - 0.3f * last;
    readIndex = (readIndex + 1) % size;
    last = buffer[readIndex];
    return x - last;
  }
};

// ---- String network -----------------------------------------------------------

// A delay line at twice the sample rate: two entries written and two read per
// sample, the first written entry half-way to the previous input.
struct StringLine {
  static constexpr uint32_t size = 32768;
  std::vector<float> buffer = std::vector<float>(size, 0.0f);
  float lastInput = 0.0f;
  float fraction = 0.0f;
  uint32_t writeIndex = 0;
  uint32_t readIndex = 0;
  float lowpass = 0.0f;
  float highpass = 0.0f;
  float feedback = 0.0f;

  void tune(double frequency, double randomness, Generator &random, float fs)
  {
    // 12 Hz is the lowest "frequency" entry, so the spread never goes below it.
    const double spread = (frequency - 12.0) * randomness;
    const float drawn = random.uniform(float(frequency - spread), float(frequency + spread));
    float delay = (fs + fs) / drawn; // half-samples
    if (delay > 32767.0f)
      delay = 32767.0f;
    else if (!(delay >= 0.0f))
      delay = 0.0f; // also catches NaN
    const int32_t whole = int32_t(delay);
    fraction = delay - float(whole);
    int32_t read = int32_t(writeIndex) - whole;
    if (read < 0) read += int32_t(size);
    readIndex = uint32_t(read);
  }

  // The full clear the fast builds avoid; the positions stay as tuned.
  void clear()
  {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    lastInput = lowpass = highpass = feedback = 0.0f;
  }

  float process(float x, float lowpassCoefficient, float highpassCoefficient)
  {
    const float t = x + feedback;
    writeIndex = (writeIndex + 1) % size;
    buffer[writeIndex] = (t + lastInput) * 0.5f;
    writeIndex = (writeIndex + 1) % size;
    buffer[writeIndex] = t;
    lastInput = t;

    const uint32_t first = (readIndex + 1) % size;
    readIndex = (first + 1) % size;
    const float a = buffer[readIndex];
    const float v = a - fraction * (a - buffer[first]);

    lowpass += lowpassCoefficient * (v - lowpass);
    feedback = lowpass;
    highpass = (v - highpassCoefficient * v) + highpassCoefficient * highpass;
    return v - highpass;
  }
};

struct StringNetwork {
  static constexpr int count = 24;
  std::array<StringLine, count> strings;
  std::array<float, count> lastOutputs{};
  float distance = 1.0f;
  bool serial = false;
  float lowpassCoefficient = 0.0f;
  float highpassCoefficient = 1.0f;

  void trigger(const Parameters &p, float ratio, Generator &random, float fs)
  {
    const double randomness = p.real(ID::randomFrequency);
    for (int s = 0; s < count; ++s)
      strings[s].tune(p.real(ID::frequency0 + s) * double(ratio), randomness, random, fs);
    serial = p.integer(ID::connection) != 0;
    distance = float(p.real(ID::distance));
    for (auto &line : strings) line.clear();
    lastOutputs.fill(0.0f);
  }

  // Rational fits of the one-pole coefficient, evaluated every sample.
  void setCoefficients(float lowpassCutoff, float highpassCutoff)
  {
    const float x = lowpassCutoff;
    lowpassCoefficient = ((x * 2.9650004f - 0.00049304246f) + x * (x * 1.825008f)) /
                           (0.4649283f + x * (1.8754712f + x * 3.730782f)) +
                         0.0010604699f;
    const float y = highpassCutoff;
    highpassCoefficient = ((5.4769845f - y * 13.572161f) + y * (y * 9.553503f)) /
                          (5.479175f + y * (20.635876f + y * 36.021385f));
  }

  // Each string hands on either the collided input or its own output, and
  // the previous string's output narrows the gap the next one may use.
  float process(float input, float propagation)
  {
    float x = input;
    float sum = 0.0f;
    for (int s = 0; s < count; ++s) {
      float threshold = distance;
      if (s >= 1) threshold = threshold - lastOutputs[s - 1];
      const float excess = x > threshold ? x - threshold : 0.0f;
      const float collided = x - propagation * excess;
      const float out = strings[s].process(collided, lowpassCoefficient, highpassCoefficient);
      lastOutputs[s] = out;
      sum += out;
      x = serial ? out : collided;
    }
    return sum * 0.041666668f;
  }
};

// ---- Lowpass envelope ---------------------------------------------------------

enum class Stage { attack, decay, release, tail, done };

struct LowpassEnvelope {
  float tailLevel = 0.00001f;
  uint32_t tailLength = 32;
  uint32_t tailCounter = 32;
  float k = 0.0f;
  float value = 0.0f; // kept across triggers: a retrigger attacks from here
  Stage stage = Stage::done;
  int32_t attackCounter = 0;
  float decayTime = 0.0f;
  float releaseTime = 0.0f;
  float sustainLevel = 1.0f;
  float output = 0.0f;

  void trigger(const Parameters &p, float fs)
  {
    const double attack = p.real(ID::lowpassA);
    stage = Stage::attack;
    sustainLevel = limit01(p.real(ID::lowpassS));
    attackCounter = int32_t(std::floor(attack * fs));
    k = onePoleCoefficient(1.0 / attack, fs);
    decayTime = float(p.real(ID::lowpassD));
    releaseTime = float(p.real(ID::lowpassR));
  }

  void release(float fs)
  {
    stage = Stage::release;
    k = onePoleCoefficient(1.0 / releaseTime, fs);
  }

  // Once per block for a sounding voice; the attack countdown keeps running.
  void update(double a, double d, double s, double r, float fs)
  {
    switch (stage) {
    case Stage::attack:
      decayTime = float(d);
      sustainLevel = limit01(s);
      releaseTime = float(r);
      k = onePoleCoefficient(1.0 / a, fs);
      break;
    case Stage::decay:
      decayTime = float(d);
      sustainLevel = limit01(s);
      releaseTime = float(r);
      k = onePoleCoefficient(1.0 / d, fs);
      break;
    case Stage::release:
      releaseTime = float(r);
      k = onePoleCoefficient(1.0 / r, fs);
      break;
    case Stage::tail:
    case Stage::done: break;
    }
  }

  float step(float fs)
  {
    switch (stage) {
    case Stage::attack:
      attackCounter -= 1;
      value = value + k * (1.0f - value);
      output = value;
      // "0 or below" so an attack shorter than one sample still ends.
      if (attackCounter <= 0) {
        stage = Stage::decay;
        k = onePoleCoefficient(1.0 / decayTime, fs);
      }
      break;
    case Stage::decay:
      value = value + k * (sustainLevel - value);
      output = value;
      break;
    case Stage::release:
      value = value - k * value;
      output = value;
      if (value < tailLevel) {
        tailCounter = tailLength;
        output = tailLevel;
        stage = Stage::tail;
      }
      break;
    case Stage::tail:
      // A linear ramp to 0, so the voice ends in bounded time.
      tailCounter -= 1;
      output = float(tailCounter) * tailLevel / float(tailLength);
      if (tailCounter != 0) {
        value = output;
      } else {
        stage = Stage::done;
        value = 0.0f;
      }
      break;
    case Stage::done: output = 0.0f; break;
    }
    return output;
  }
};

// ---- Output highpass and compressor -------------------------------------------

// Two fixed biquads side by side; section 2 reads section 1's previous output,
// which is the one-sample delay between them.
struct OutputHighpass {
  std::array<float, 2> x0{}, x1{}, x2{}, y0{}, y1{}, y2{};

  void clear() { x0 = x1 = x2 = y0 = y1 = y2 = std::array<float, 2>{}; }

  float process(float m)
  {
    x0 = {m, y0[0]};
    y0[0] = ((x0[0] + x2[0]) * 0.997585475f - x1[0] * 1.99517095f) + 1.99800384f * y1[0] -
            0.998005211f * y2[0];
    y0[1] = ((x0[1] - 2.0f * x1[1]) + x2[1]) + 1.99946392f * y1[1] - 0.99946469f * y2[1];
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    return y0[1];
  }
};

// Peak hold: a new peak sets the gain that brings it to the threshold, held for
// holdSamples, then the target recovers by 1 % per sample.
struct PeakCompressor {
  float k = 0.0f;
  float gain = 0.0f;
  float threshold = 0.1f;
  float targetGain = 1.0f;
  float peak = 0.0f;
  int32_t holdCounter = 0;
  int32_t holdSamples = 100;

  void trigger(const Parameters &p, float fs)
  {
    const double time = p.real(ID::compressorTime);
    k = onePoleCoefficient(2.0 / time, fs);
    gain = 1.0f;
    threshold = float(p.real(ID::compressorThreshold));
    targetGain = 1.0f;
    peak = 0.0f;
    holdCounter = 0;
    holdSamples = int32_t(std::floor(time * fs));
  }

  float process(float y)
  {
    const float a = std::fabs(y);
    int32_t n;
    if (a > peak) {
      peak = a;
      targetGain = threshold / a;
      holdCounter = holdSamples;
      n = holdSamples;
    } else {
      n = holdCounter;
    }
    if (n > 0) {
      holdCounter = n - 1;
    } else {
      targetGain *= 1.01f;
      peak = threshold;
      if (targetGain > 1.0f) targetGain = 1.0f;
    }
    gain += k * (targetGain - gain);
    return y * gain;
  }
};

// ---- Voice ----------------------------------------------------------------------

enum class VoiceState { held, released, free };

struct Voice {
  VoiceState state = VoiceState::free;
  int32_t noteId = -1; // kept after the voice goes free, for same-id reuse
  float velocityGain = 0.0f;
  float pan = 0.5f;
  float level = 0.0f; // what stealing compares
  bool compressorOn = true;
  int32_t fadeCounter = 0;
  float fadeLength = 0.0f;
  Exciter exciter;
  std::array<CombDelay, 8> combs;
  StringNetwork network;
  LowpassEnvelope envelope;
  OutputHighpass highpass;
  PeakCompressor compressor;

  void trigger(const Parameters &p, SharedState &shared, int32_t id, float pitch, float gain,
               float newPan)
  {
    const float fs = shared.sampleRate;
    velocityGain = gain;
    pan = newPan;
    state = VoiceState::held;
    noteId = id;
    level = 1.0f;

    // Tuning in float. The ratio alone transposes the strings, so "pitchA4Hz"
    // moves only the exciter's saw.
    const float divisions = float(p.integer(ID::equalTemperament) + 1);
    const float steps = float(int32_t(p.integer(ID::semitone)) - 120) +
                        float(int32_t(p.integer(ID::octave)) - 12) * divisions +
                        float(int32_t(p.integer(ID::milli)) - 1000) * 0.001f + pitch;
    const float ratio = PortableMath::exp2f((steps - 69.0f) / divisions);
    const float frequency = float(p.integer(ID::pitchA4Hz) + 100) * ratio;

    exciter.trigger(p, frequency, fs);
    fadeLength = float(0.01 * fs);
    fadeCounter = int32_t(std::floor(0.01 * fs));
    const double combRandomness = p.real(ID::randomComb);
    for (int i = 0; i < 8; ++i)
      combs[i].trigger(p.real(ID::combTime0 + i), combRandomness, shared.combRandom, fs);
    network.trigger(p, ratio, shared.stringRandom, fs);
    envelope.trigger(p, fs);
    highpass.clear();
    compressor.trigger(p, fs);
    compressorOn = p.integer(ID::compressor) != 0;
  }

  void release(float fs)
  {
    if (state == VoiceState::free) return;
    state = VoiceState::released;
    envelope.release(fs);
  }

  std::array<float, 2> process(SharedState &shared)
  {
    const float fs = shared.sampleRate;
    float x = exciter.burst(shared);
    for (auto &comb : combs) x = comb.process(x);
    const float input = exciter.gate() * x;

    const float env = envelope.step(fs);
    level = env * velocityGain;

    network.setCoefficients(env * shared.lowpassCutoff.value / fs,
                            shared.highpassCutoff.value / fs);
    const float mix = network.process(input, shared.propagation.value);

    float y = highpass.process(mix);
    if (compressorOn) y = compressor.process(y);

    // After the envelope is done the output still fades over 10 ms.
    if (envelope.stage == Stage::done) {
      fadeCounter -= 1;
      y *= float(fadeCounter) / fadeLength;
      if (fadeCounter <= 0) state = VoiceState::free;
    }

    y *= velocityGain;
    return {y - y * pan, y * pan};
  }
};

// ---- Engine -----------------------------------------------------------------------

struct NoteEvent {
  bool isNoteOn;
  uint32_t frame;
  int32_t noteId;
  int16_t pitch;
  float tuning;
  float velocity;
};

class Engine {
public:
  static constexpr unsigned maxVoices = 16;

  GlobalParameter &parameters() { return table; }

  void prepare(double rate)
  {
    EngineFloatMode floatMode;
    shared.sampleRate = float(rate);
    const float fs = shared.sampleRate;
    smoothingCoefficient =
      onePoleCoefficient(std::min(double(fs) / 2.0, std::max(0.0, 1.0 / 0.01)), fs);

    auto &transition = shared.transition;
    transition.frames.assign(uint32_t(std::floor(0.005 * fs)) + 1, {0.0f, 0.0f});
    transition.active = false;
    transition.readIndex = transition.endIndex = 0;

    for (auto &v : voices) v.envelope.tailLength = uint32_t(std::floor(0.01 * fs));
    reload();
    for (auto &v : voices) v.state = VoiceState::free;
    shared.outputGain.value = float(p().real(ID::gain) * p().real(ID::boost));
  }

  // The transition buffer plays on through a reset.
  void reset()
  {
    EngineFloatMode floatMode;
    reload();
    for (auto &v : voices) v.state = VoiceState::free;
    shared.outputGain.value = float(p().real(ID::gain) * p().real(ID::boost));
  }

  void updateParameters(float /* tempo */)
  {
    EngineFloatMode floatMode;
    shared.lowpassCutoff.target = float(p().real(ID::lowpassCutoff));
    shared.highpassCutoff.target = float(p().real(ID::highpassCutoff));
    shared.exciterGain.target = float(p().real(ID::exciterGain));
    shared.propagation.target = float(p().real(ID::propagation));
    voiceCount = p().integer(ID::nVoice) + 1;
    shared.outputGain.target = float(p().real(ID::gain) * p().real(ID::boost));

    const double a = p().real(ID::lowpassA), d = p().real(ID::lowpassD);
    const double s = p().real(ID::lowpassS), r = p().real(ID::lowpassR);
    for (auto &v : voices)
      if (v.state != VoiceState::free) v.envelope.update(a, d, s, r, shared.sampleRate);
  }

  void queueNote(bool isNoteOn, uint32_t frame, int32_t noteId, int16_t pitch, float tuning,
                 float velocity)
  {
    queue.push_back({isNoteOn, frame, noteId, pitch, tuning, velocity});
  }

  void dispatchQueuedNotes(uint32_t frame)
  {
    for (;;) {
      auto event = std::find_if(queue.begin(), queue.end(),
                                [frame](const NoteEvent &e) { return e.frame == frame; });
      if (event == queue.end()) return;
      const NoteEvent e = *event;
      queue.erase(event);
      if (e.isNoteOn)
        noteOn(e.noteId, e.pitch, e.tuning, e.velocity);
      else
        noteOff(e.noteId);
    }
  }

  void render(uint64_t length, float *out0, float *out1)
  {
    EngineFloatMode floatMode;
    auto &transition = shared.transition;
    for (uint64_t i = 0; i < length; ++i) {
      // Events at or past the block's end stay queued.
      dispatchQueuedNotes(uint32_t(i));
      for (Smoother *s : {&shared.lowpassCutoff, &shared.highpassCutoff, &shared.exciterGain,
                          &shared.propagation})
        s->step(smoothingCoefficient);

      float left = 0.0f, right = 0.0f;
      for (auto &v : voices) {
        if (v.state == VoiceState::free) continue;
        const auto frame = v.process(shared);
        left += frame[0];
        right += frame[1];
      }

      if (transition.active) {
        auto &frame = transition.frames[transition.readIndex];
        left += frame[0];
        right += frame[1];
        frame = {0.0f, 0.0f};
        transition.readIndex = (transition.readIndex + 1) % transition.frames.size();
        if (transition.readIndex == transition.endIndex) transition.active = false;
      }

      shared.outputGain.step(smoothingCoefficient);
      out0[i] = left * shared.outputGain.value;
      out1[i] = right * shared.outputGain.value;
    }
  }

  void noteOn(int32_t noteId, int16_t pitch, float tuning, float velocity)
  {
    EngineFloatMode floatMode;
    const uint32_t count = p().integer(ID::nUnison) + 1;
    chosen.clear();
    for (unsigned i = 0; i < voiceCount && chosen.size() < count; ++i)
      if (voices[i].noteId == noteId || voices[i].state == VoiceState::free) chosen.push_back(i);
    if (chosen.size() < count) steal(count);

    // Velocity map: -30 dB just above 0, 0 dB at 1; velocity 0 is silent.
    float gain = 0.0f;
    if (!(velocity <= 0.0f)) {
      const float decibels = std::min(0.0f, std::max(-30.0f, -30.0f + 30.0f * velocity));
      gain = PortableMath::exp10f(0.05f * decibels);
    }

    if (p().integer(ID::retriggerNoise)) shared.noiseRandom.seed(p().integer(ID::seedNoise));
    if (p().integer(ID::retriggerComb)) shared.combRandom.seed(p().integer(ID::seedComb));
    if (p().integer(ID::retriggerString)) shared.stringRandom.seed(p().integer(ID::seedString));
    if (p().integer(ID::retriggerUnison)) shared.unisonRandom.seed(p().integer(ID::seedUnison));

    const float notePitch = float(pitch) + tuning / 100.0f;
    if (count == 1) {
      voices[chosen[0]].trigger(p(), shared, noteId, notePitch, gain, 0.5f);
      return;
    }

    const float spread = float(p().real(ID::unisonSpread));
    const float detune = float(p().real(ID::unisonDetune));
    const float gainRandom = float(p().real(ID::unisonGainRandom));
    const bool detuneRandom = p().integer(ID::unisonDetuneRandom) != 0;
    unisonPans.clear();
    for (uint32_t j = 0; j < count; ++j)
      unisonPans.push_back((0.5f - 0.5f * spread) + float(j) * spread / float(count - 1));
    // Both numbers are drawn per copy whatever the switches say.
    for (uint32_t j = 0; j < count && j < chosen.size(); ++j) {
      const float r1 = shared.unisonRandom.uniform();
      const float factor = detuneRandom ? r1 : 1.0f;
      const float copyPitch = notePitch + (factor * (float(j) * detune)) * notePitch;
      const float r2 = shared.unisonRandom.uniform();
      const float copyGain = ((1.0f - gainRandom) + gainRandom * r2) * gain;
      voices[chosen[j]].trigger(p(), shared, noteId, copyPitch, copyGain, unisonPans[j]);
    }
  }

  // All 16 voices, so voices above a lowered voice count still release.
  void noteOff(int32_t noteId)
  {
    for (auto &v : voices)
      if (v.noteId == noteId && v.state != VoiceState::free) v.release(shared.sampleRate);
  }

private:
  const Parameters &p() const { return params; }

  void reload()
  {
    shared.noiseRandom.seed(p().integer(ID::seedNoise));
    shared.combRandom.seed(p().integer(ID::seedComb));
    shared.stringRandom.seed(p().integer(ID::seedString));
    shared.unisonRandom.seed(p().integer(ID::seedUnison));
    shared.lowpassCutoff.value = float(p().real(ID::lowpassCutoff));
    shared.highpassCutoff.value = float(p().real(ID::highpassCutoff));
    shared.exciterGain.value = float(p().real(ID::exciterGain));
    shared.propagation.value = float(p().real(ID::propagation));
  }

  // "a before b" is not a strict weak ordering (a voice in its attack never
  // moves), so the insertion sort is spelled out rather than left to std::sort.
  bool stealsBefore(unsigned a, unsigned b) const
  {
    return voices[a].envelope.stage != Stage::attack && voices[a].level < voices[b].level;
  }

  void steal(uint32_t count)
  {
    candidates.clear();
    for (unsigned i = 0; i < voiceCount; ++i) candidates.push_back(i);
    for (size_t position = 1; position < candidates.size(); ++position) {
      const unsigned c = candidates[position];
      if (stealsBefore(c, candidates[0])) {
        for (size_t j = position; j > 0; --j) candidates[j] = candidates[j - 1];
        candidates[0] = c;
      } else {
        size_t j = position;
        while (stealsBefore(c, candidates[j - 1])) {
          candidates[j] = candidates[j - 1];
          --j;
        }
        candidates[j] = c;
      }
    }
    for (unsigned c : candidates) {
      if (std::find(chosen.begin(), chosen.end(), c) != chosen.end()) continue;
      writeTail(voices[c]);
      chosen.push_back(c);
      if (chosen.size() == count) break;
    }
  }

  // The stolen voice's next L frames, faded out linearly, go into the
  // transition buffer starting at its read position.
  void writeTail(Voice &voice)
  {
    auto &transition = shared.transition;
    const uint32_t length = uint32_t(transition.frames.size());
    if (length == 0) return; // not prepared yet: no tail
    transition.active = true;
    transition.endIndex = transition.readIndex;
    for (uint32_t k = 0; k < length; ++k) {
      if (voice.state == VoiceState::free) break; // its own fade has ended
      const auto frame = voice.process(shared);
      const float w = 1.0f - float(k) / float(length);
      auto &slot = transition.frames[(transition.readIndex + k) % length];
      slot[0] += w * frame[0];
      slot[1] += w * frame[1];
    }
  }

  GlobalParameter table;
  Parameters params{table};
  std::vector<NoteEvent> queue;
  unsigned voiceCount = 8;
  std::vector<unsigned> chosen, candidates;
  std::vector<float> unisonPans;
  std::array<Voice, maxVoices> voices;
  SharedState shared;
  float smoothingCoefficient = 0.0f;
};

} // namespace KelmoraModel
