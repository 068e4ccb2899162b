/*
 * Checks the synth's parameter table and its value objects against numbers written out by hand.
 * expectedTable lists the rows in id order, and nameOf, scaleOf and flagsOf dig the concrete
 * fields out of a ValueInterface, so the first test can compare a fresh GlobalParameter with that
 * list by index. The later tests cover lookups past the ends of the table, the limiting done by
 * the setters, and the static parameterTable rows from which defaults are read. The tests share no
 * state, since those that change values build their own GlobalParameter.
 */
#include "parameter.hpp"
#include "parametertable.hpp"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Synth;
using LinearValue = FloatValue<SomeDSP::LinearScale<double>>;
using LogValue = FloatValue<SomeDSP::LogScale<double>>;

namespace {

constexpr int32_t automate = Vst::ParameterInfo::kCanAutomate;

// What one parameter should look like. The scale is held as an untyped address because scales have
// different types; comparing addresses also tells apart two scales that happen to have the same
// range.
struct Entry {
  std::string name;
  const void *scale;
  bool isInt;
  double defaultRaw;
  double defaultNormalized;
  int32_t flags = automate;
};

std::vector<Entry> expectedTable()
{
  using S = Scales;
  // Uses the scale's own reverseMap, so these rows check that raw and normalized defaults agree,
  // not that the curve itself is right. The 0.89 check on lowpassCutoff further down is the
  // independent number.
  auto logDefault = [](const SomeDSP::LogScale<double> &s, double raw) {
    return s.reverseMap(raw);
  };
  std::vector<Entry> t;
  // The order of the push_back calls is the id order, because the test uses the position in this
  // vector as the id. This row gives its flags explicitly; the others take the automate default.
  t.push_back({"bypass", &S::boolScale, true, 0, 0,
               Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass});
  // Raw defaults climb in steps of 20, from 100 for frequency0 to 560 for frequency23.
  for (int i = 0; i < 24; ++i)
    t.push_back({"frequency" + std::to_string(i), &S::frequencyScale, false, 100.0 + 20.0 * i,
                 logDefault(S::frequencyScale, 100.0 + 20.0 * i)});
  for (int i = 0; i < 8; ++i)
    t.push_back({"combTime" + std::to_string(i), &S::combTimeScale, false, 0.00105, 0.5});
  t.push_back({"gain", &S::gainScale, false, 0.2, 0.5});
  t.push_back({"boost", &S::boostScale, false, 1.0, 0.5});
  t.push_back({"exciterGain", &S::exciterGainScale, false, 0.5, 0.5});
  t.push_back({"exciterAttack", &S::exciterAttackScale, false, 0.001, 0});
  t.push_back({"exciterDecay", &S::exciterDecayScale, false, 0.001, 0});
  t.push_back({"exciterNoiseMix", &S::defaultScale, false, 1, 1});
  t.push_back({"exciterLowpassCutoff", &S::exciterLowpassCutoffScale, false, 100, 0.5});
  t.push_back({"lowpassCutoff", &S::lowpassCutoffScale, false, 12000,
               logDefault(S::lowpassCutoffScale, 12000)});
  t.push_back({"highpassCutoff", &S::highpassCutoffScale, false, 400, 0.5});
  t.push_back({"lowpassA", &S::lowpassAScale, false, 0.0001, 0});
  t.push_back({"lowpassD", &S::lowpassDScale, false, 4, 0.5});
  t.push_back({"lowpassS", &S::lowpassSScale, false, 0.3, 0.5});
  t.push_back({"lowpassR", &S::lowpassRScale, false, 2, 0.5});
  t.push_back({"distance", &S::distanceScale, false, 0.2, 0.5});
  t.push_back(
    {"propagation", &S::propagationScale, false, 0.9, logDefault(S::propagationScale, 0.9)});
  t.push_back({"connection", &S::boolScale, true, 0, 0});
  t.push_back({"randomComb", &S::defaultScale, false, 0.01, 0.01});
  t.push_back({"randomFrequency", &S::randomFrequencyScale, false, 0, 0});
  // Integer rows have a normalized default of raw / max. The seeds' max is 16777215, which is 2^24
  // - 1.
  t.push_back({"seedNoise", &S::seedScale, true, 11467559, 11467559.0 / 16777215});
  t.push_back({"seedComb", &S::seedScale, true, 14700349, 14700349.0 / 16777215});
  t.push_back({"seedString", &S::seedScale, true, 3937273, 3937273.0 / 16777215});
  t.push_back({"seedUnison", &S::seedScale, true, 2060287, 2060287.0 / 16777215});
  t.push_back({"retriggerNoise", &S::boolScale, true, 0, 0});
  t.push_back({"retriggerComb", &S::boolScale, true, 0, 0});
  t.push_back({"retriggerString", &S::boolScale, true, 1, 1});
  t.push_back({"retriggerUnison", &S::boolScale, true, 0, 0});
  t.push_back({"compressor", &S::boolScale, true, 1, 1});
  t.push_back({"compressorTime", &S::compressorTimeScale, false, 0.1,
               logDefault(S::compressorTimeScale, 0.1)});
  t.push_back({"compressorThreshold", &S::compressorThresholdScale, false, 0.5, 0.5});
  // Integer defaults here are raw numbers counted from 0, not the numbers shown to the user: raw 7
  // of 15 is displayed as 8 voices.
  t.push_back({"nVoice", &S::nVoiceScale, true, 7, 7.0 / 15});
  t.push_back({"nUnison", &S::nUnisonScale, true, 1, 1.0 / 7});
  // Given from the normalized side: 0.25 is the fixed number and the raw value follows from the
  // scale.
  t.push_back({"unisonDetune", &S::unisonDetuneScale, false, S::unisonDetuneScale.map(0.25), 0.25});
  t.push_back({"unisonSpread", &S::defaultScale, false, 0.5, 0.5});
  t.push_back({"unisonGainRandom", &S::defaultScale, false, 0, 0});
  t.push_back({"unisonDetuneRandom", &S::boolScale, true, 1, 1});
  t.push_back({"octave", &S::octaveScale, true, 12, 0.75});
  t.push_back({"semitone", &S::semitoneScale, true, 120, 120.0 / 168});
  t.push_back({"milli", &S::milliScale, true, 1000, 0.5});
  t.push_back({"equalTemperament", &S::equalTemperamentScale, true, 11, 11.0 / 119});
  t.push_back({"pitchA4Hz", &S::pitchA4HzScale, true, 340, 340.0 / 900});
  t.push_back({"pitchBend", &S::defaultScale, false, 0.5, 0.5});
  return t;
}

// ValueInterface does not expose the scale here, so the concrete type is found by trying the casts
// in turn. A value of some fourth type gives nullptr, which matches no expected address and fails
// the comparison.
const void *scaleOf(const ValueInterface &value)
{
  if (auto v = dynamic_cast<const IntValue *>(&value)) return &v->scale;
  if (auto v = dynamic_cast<const LinearValue *>(&value)) return &v->scale;
  if (auto v = dynamic_cast<const LogValue *>(&value)) return &v->scale;
  return nullptr;
}

std::string nameOf(const ValueInterface &value)
{
  if (auto v = dynamic_cast<const IntValue *>(&value)) return v->name;
  if (auto v = dynamic_cast<const LinearValue *>(&value)) return v->name;
  if (auto v = dynamic_cast<const LogValue *>(&value)) return v->name;
  return {};
}

// The fallback is -1 rather than 0 because 0 could pass for a valid set of flags; -1 equals
// neither of the two flag sets in the expected table.
int32_t flagsOf(const ValueInterface &value)
{
  if (auto v = dynamic_cast<const IntValue *>(&value)) return v->flags;
  if (auto v = dynamic_cast<const LinearValue *>(&value)) return v->flags;
  if (auto v = dynamic_cast<const LogValue *>(&value)) return v->flags;
  return -1;
}

TEST(ParameterTable, EveryEntryMatchesItsDefinition)
{
  GlobalParameter table;
  const auto expected = expectedTable();
  // Both sizes are asserted, not just expected, so that a wrong count ends the test before the
  // loop indexes past the end of either vector.
  ASSERT_EQ(expected.size(), 74u);
  ASSERT_EQ(table.value.size(), 74u);

  for (uint32_t id = 0; id < 74; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    const auto &e = expected[id];
    const auto &v = *table.value[id];
    EXPECT_EQ(v.getId(), id);
    EXPECT_EQ(nameOf(v), e.name);
    EXPECT_EQ(scaleOf(v), e.scale);
    // Tells integer parameters from scaled ones by type, which the scale's address alone would not
    // spell out in a failure.
    EXPECT_EQ(dynamic_cast<const IntValue *>(&v) != nullptr, e.isInt);
    EXPECT_EQ(flagsOf(v), e.flags);
    EXPECT_NEAR(v.getDefaultNormalized(), e.defaultNormalized, 1e-12);
    // The tolerance grows with the value: 1e-9 at a default of 0, about 0.011 for the largest
    // seed. That is still far below the step of 1 between two integers.
    EXPECT_NEAR(v.getFloat(), e.defaultRaw, 1e-9 * (1.0 + e.defaultRaw));
    EXPECT_NEAR(table.getDefaultNormalized(int32_t(id)), e.defaultNormalized, 1e-12);
  }
}

TEST(ParameterTable, DefaultsOutsideTheTableAreZero)
{
  GlobalParameter table;
  // Row ids end at 73, so 74 is the first index past the table, and -1 checks the signed argument.
  // Both must give 0.0 instead of reading outside the vector.
  EXPECT_EQ(table.getDefaultNormalized(74), 0.0);
  EXPECT_EQ(table.getDefaultNormalized(-1), 0.0);
  EXPECT_NEAR(table.getDefaultNormalized(ParameterID::lowpassCutoff), 0.89, 0.005);
}

// Values out of range stop at the nearest end, and NaN becomes the minimum. The steps run on the
// same object, so each expectation depends on the setter just before it.
TEST(ParameterValues, SettersLimitToTheRange)
{
  GlobalParameter table;
  auto &gain = *table.value[ParameterID::gain];
  gain.setFromNormalized(1.5);
  EXPECT_DOUBLE_EQ(gain.getFloat(), 1.0);
  gain.setFromNormalized(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(gain.getFloat(), 0.0);
  gain.setFromFloat(-3.0);
  EXPECT_DOUBLE_EQ(gain.getFloat(), 0.0);
  gain.setFromFloat(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(gain.getFloat(), 0.0);
  // An integer given to a scaled parameter is a raw value, not a normalized one: 7 is above gain's
  // max of 1.0 and is limited to it.
  gain.setFromInt(7);
  EXPECT_DOUBLE_EQ(gain.getFloat(), 1.0);

  auto &cutoff = *table.value[ParameterID::lowpassCutoff];
  cutoff.setFromFloat(1234.9);
  // getInt on a scaled parameter cuts off the fraction and does not round, so 1234.9 reads as
  // 1234.
  EXPECT_EQ(cutoff.getInt(), 1234u);

  auto &octave = *table.value[ParameterID::octave];
  octave.setFromInt(20);
  EXPECT_EQ(octave.getInt(), 16u);
  octave.setFromNormalized(1.0);
  EXPECT_EQ(octave.getInt(), 16u);
  // Normalized values are multiplied by the max of 16: 0.75 * 16 = 12.
  octave.setFromNormalized(0.75);
  EXPECT_EQ(octave.getInt(), 12u);
  octave.setFromNormalized(-1.0);
  EXPECT_EQ(octave.getInt(), 0u);
  octave.setFromFloat(3.9);
  EXPECT_EQ(octave.getInt(), 3u);
  // Truncated to 64 bits, then the low 32 bits: 2^32 + 5 is 5.
  octave.setFromFloat(4294967301.0);
  EXPECT_EQ(octave.getInt(), 5u);
  octave.setFromFloat(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(octave.getInt(), 0u);
  octave.setFromFloat(-1.0); // low 32 bits of -1 are the largest integer, limited to max
  EXPECT_EQ(octave.getInt(), 16u);
}

// A default outside its range would be limited, or for an integer stored as
// some other number, without a word.
TEST(ParameterRows, EveryDefaultLiesInItsRange)
{
  for (const ParameterRow &row : parameterTable) {
    SCOPED_TRACE(row.name);
    const RowDefault &d = row.defaultValue;
    const RowScale &s = row.scale;
    const bool isInteger = s.kind == RowScale::integer;
    // A default that is not marked isShown must lie within 0 to 1, whatever its scale.
    double low = 0.0, high = 1.0;
    if (d.isShown && isInteger) {
      // Shown integers are raw values moved by displayOffset, so the limits move too: an offset of
      // -12 with a max of 16 allows -12 to 4.
      low = row.displayOffset;
      high = row.displayOffset + s.intScale->getMax();
    } else if (d.isShown) {
      // The kind decides which scale pointer may be read, so this choice must stay in step with
      // the kinds in RowScale.
      low = s.kind == RowScale::log ? s.logScale->getMin() : s.linearScale->getMin();
      high = s.kind == RowScale::log ? s.logScale->getMax() : s.linearScale->getMax();
    }
    EXPECT_GE(d.value, low);
    EXPECT_LE(d.value, high);
    if (isInteger) {
      EXPECT_EQ(d.value, std::floor(d.value)) << "an integer";
    }
  }
}

} // namespace
