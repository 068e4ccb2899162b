// An engine that records what the processor asks of it and renders ones, so
// that gains applied afterwards are visible in the output.
#pragma once

#include "dspinterface.hpp"
#include "parameter.hpp"

#include <string>
#include <vector>

// Arguments of one queueNote call. Equality is exact for the floats too, so a note matches only if
// tuning and velocity arrive unchanged.
struct QueuedNote {
  bool isNoteOn;
  uint32_t frame;
  int32_t noteId;
  int16_t pitch;
  float tuning;
  float velocity;

  bool operator==(const QueuedNote &o) const
  {
    return isNoteOn == o.isNoteOn && frame == o.frame && noteId == o.noteId && pitch == o.pitch &&
           tuning == o.tuning && velocity == o.velocity;
  }
};

// The entries of `calls` give the order across operations, the other vectors the arguments: the
// second element of `rendered` belongs to the second "render".
class FakeEngine : public DSPInterface {
public:
  Steinberg::Synth::GlobalParameter table;
  std::vector<std::string> calls; // operation names in call order
  std::vector<double> prepared;
  std::vector<float> tempos;
  std::vector<uint64_t> rendered;
  std::vector<QueuedNote> notes;
  std::vector<std::vector<double>> tableAtUpdate; // normalized values seen by updateParameters
  int transportStarts = 0;
  int resets = 0;
  // Goes to both channels. At 1.0 an output sample equals the gain applied to it.
  float level = 1.0f;

  void prepare(double sampleRate) override
  {
    calls.push_back("prepare");
    prepared.push_back(sampleRate);
  }
  void reset() override
  {
    calls.push_back("reset");
    ++resets;
  }
  void transportStarted() override
  {
    calls.push_back("transportStarted");
    ++transportStarts;
  }
  void updateParameters(float tempo) override
  {
    calls.push_back("updateParameters");
    tempos.push_back(tempo);
    // Copied at the moment of the call, because the table goes on changing. This shows whether a
    // parameter was written before or after the update.
    std::vector<double> values;
    for (auto &v : table.value) values.push_back(v->getNormalized());
    tableAtUpdate.push_back(values);
  }
  void render(uint64_t length, float *out0, float *out1) override
  {
    calls.push_back("render");
    rendered.push_back(length);
    for (uint64_t i = 0; i < length; ++i) out0[i] = out1[i] = level;
  }
  // Direct notes leave just their name; the arguments are not kept.
  void noteOn(int32_t, int16_t, float, float) override { calls.push_back("noteOn"); }
  void noteOff(int32_t) override { calls.push_back("noteOff"); }
  void queueNote(bool on, uint32_t frame, int32_t id, int16_t pitch, float tuning,
                 float velocity) override
  {
    calls.push_back("queueNote");
    notes.push_back({on, frame, id, pitch, tuning, velocity});
  }
  // Leaves `notes` as it is, so a test can read the whole sequence afterwards.
  void dispatchQueuedNotes(uint32_t) override { calls.push_back("dispatchQueuedNotes"); }
  // Hands out the engine's own table, so what the processor writes there is what the snapshots
  // read.
  Steinberg::Synth::GlobalParameter &parameters() override { return table; }
};
