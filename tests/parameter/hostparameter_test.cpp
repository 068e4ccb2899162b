/*
 * Checks the parameters as a VST3 host meets them: registration info, value to text, text to
 * value, and plain values. The fixture has a table add its parameters to a container; the tests
 * look them up there by id and take defaults and value types from the table. Host values are
 * normalized, 0 to 1, and a refused text has to leave the caller's value as it was.
 */
#include "hostparameter.hpp"
#include "parameter.hpp"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Synth;

namespace {

// Cuts each UTF-16 unit to one char, so it suits ASCII text, and runs until a zero unit: the text
// has to be terminated.
std::string narrow(const Vst::TChar *text)
{
  std::string out;
  for (; *text; ++text) out.push_back(char(*text));
  return out;
}

std::u16string wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// GoogleTest builds a new fixture for each test, so a test starts from a fresh table. A failed
// assertion in SetUp skips the test body, which would otherwise look up parameters that were never
// added.
struct Registered : public ::testing::Test {
  void SetUp() override { ASSERT_EQ(table.addParameter(container), kResultOk); }

  // Dereferences the lookup unchecked: the id has to be a registered one.
  Vst::Parameter &parameter(uint32_t id) { return *container.getParameter(id); }

  std::string display(uint32_t id, double normalized)
  {
    Vst::String128 text{};
    parameter(id).toString(normalized, text);
    return narrow(text);
  }

  GlobalParameter table;
  Vst::ParameterContainer container;
};

TEST_F(Registered, InfoOfEveryParameter)
{
  // An assertion that stops the test, since the loop below dereferences each of these ids.
  ASSERT_EQ(container.getParameterCount(), 74);
  for (uint32_t id = 0; id < 74; ++id) {
    SCOPED_TRACE("id " + std::to_string(id));
    auto &p = parameter(id);
    const auto &info = p.getInfo();
    const bool isInt = dynamic_cast<IntValue *>(table.value[id].get()) != nullptr;
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.unitId, Vst::kRootUnitId);
    EXPECT_EQ(narrow(info.units), "");
    EXPECT_NEAR(info.defaultNormalizedValue, table.getDefaultNormalized(int32_t(id)), 1e-12);
    EXPECT_NEAR(p.getNormalized(), info.defaultNormalizedValue, 1e-12);
    EXPECT_EQ(p.getPrecision(), isInt ? 4 : 16);
    EXPECT_EQ(p.isA("ScaledParameter"), !isInt);
    if (!isInt) {
      // In VST3 a step count of 0 marks a continuous parameter.
      EXPECT_EQ(info.stepCount, 0);
    }
  }
  EXPECT_EQ(narrow(parameter(0).getInfo().title), "bypass");
  EXPECT_EQ(parameter(0).getInfo().flags,
            Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
  EXPECT_EQ(parameter(0).getInfo().stepCount, 1);
  EXPECT_EQ(narrow(parameter(13).getInfo().title), "frequency12");
  EXPECT_EQ(narrow(parameter(32).getInfo().title), "combTime7");
  EXPECT_EQ(parameter(40).getInfo().flags, Vst::ParameterInfo::kCanAutomate);
  // The step count is one less than the number of values: nVoice has 16 values, so 15 steps.
  EXPECT_EQ(parameter(ParameterID::seedComb).getInfo().stepCount, 16777215);
  EXPECT_EQ(parameter(ParameterID::milli).getInfo().stepCount, 2000);
  EXPECT_EQ(parameter(ParameterID::nVoice).getInfo().stepCount, 15);
}

// Text shows the raw value, not the position. nVoice at 7/15 holds the integer 7 and shows 8, as
// its shown number starts at 1. A switch at exactly 0.5 still reads Off.
TEST_F(Registered, DisplayText)
{
  const struct {
    uint32_t id;
    double normalized;
    const char *text;
  } cases[] = {
    {ParameterID::frequency0, 0.5, "100.0000000000000000"},
    {ParameterID::gain, 0.0, "0.0000000000000000"},
    {ParameterID::gain, 1.0, "1.0000000000000000"},
    {ParameterID::exciterLowpassCutoff, 2.0, "20000.0000000000000000"}, // above 1: the max
    {ParameterID::bypass, 0.5, "Off"},
    {ParameterID::bypass, 0.51, "On"},
    {ParameterID::nVoice, 7.0 / 15.0, "8"},
  };
  for (const auto &c : cases) EXPECT_EQ(display(c.id, c.normalized), c.text) << c.id;
  // 0.00105 has no exact binary form, so its last decimals depend on rounding; the first six
  // characters do not.
  EXPECT_EQ(display(ParameterID::combTime0, 0.5).substr(0, 6), "0.0010");
}

// Typed text is a raw or shown number, and the result is its position. For nVoice, "7.6" rounds to
// 8, which is the stored 7, so 7/15; "40" is limited to 16, so 1.0. A number too large for a
// double, such as 1e999, counts as beyond the range and is accepted, while nan is refused.
TEST_F(Registered, TypedText)
{
  const struct {
    uint32_t id;
    const char *text;
    bool accepted;
    double normalized;
  } cases[] = {
    {ParameterID::lowpassCutoff, "1000", true, 0.5},
    {ParameterID::gain, "2", true, 1.0},
    {ParameterID::gain, "-1", true, 0.0},
    {ParameterID::frequency0, "100 Hz", true, 0.5},
    {ParameterID::gain, "", false, 0.0},
    {ParameterID::gain, "loud", false, 0.0}, // no number in it: refused, not garbage
    // Integers take the number the editor shows, rounded and limited.
    {ParameterID::nVoice, "8", true, 7.0 / 15.0},
    {ParameterID::nVoice, "7.6", true, 7.0 / 15.0},
    {ParameterID::nVoice, "0", true, 0.0},
    {ParameterID::nVoice, "-3", true, 0.0},
    {ParameterID::nVoice, "40", true, 1.0},
    {ParameterID::seedNoise, "1e308", true, 1.0},
    {ParameterID::seedNoise, "1e999", true, 1.0},
    {ParameterID::bypass, "inf", true, 1.0},
    {ParameterID::bypass, "on", true, 1.0},
    {ParameterID::octave, "-inf", true, 0.0},
    {ParameterID::octave, "nan", false, 0.0},
    {ParameterID::gain, "nan", false, 0.0},
    {ParameterID::gain, "-nan", false, 0.0},
    {ParameterID::gain, "inf", true, 1.0},
    {ParameterID::lowpassCutoff, "-1e999", true, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto text = wide(c.text);
    // A value no parse can give, so a refused text that still wrote a result would show.
    Vst::ParamValue value = -7.0;
    EXPECT_EQ(parameter(c.id).fromString(reinterpret_cast<const Vst::TChar *>(text.c_str()), value),
              c.accepted);
    if (c.accepted)
      EXPECT_NEAR(value, c.normalized, 1e-12);
    else
      EXPECT_EQ(value, -7.0);
  }
}

// The host shows, parses and converts every whole-number parameter in the
// numbers the editor shows: the stored integer plus its offset.
TEST_F(Registered, IntegerTextIsTheShownNumberBothWays)
{
  // Each row holds the texts expected at position 0, at the default and at position 1. Octave
  // stores 0 to 16 with an offset of -12, so its default of 12 shows as 0.
  const struct {
    uint32_t id;
    const char *min, *byDefault, *max;
  } rows[] = {
    {ParameterID::bypass, "Off", "Off", "On"},
    {ParameterID::connection, "Off", "Off", "On"},
    {ParameterID::seedNoise, "0", "11467559", "16777215"},
    {ParameterID::seedComb, "0", "14700349", "16777215"},
    {ParameterID::seedString, "0", "3937273", "16777215"},
    {ParameterID::seedUnison, "0", "2060287", "16777215"},
    {ParameterID::retriggerNoise, "Off", "Off", "On"},
    {ParameterID::retriggerComb, "Off", "Off", "On"},
    {ParameterID::retriggerString, "Off", "On", "On"},
    {ParameterID::retriggerUnison, "Off", "Off", "On"},
    {ParameterID::compressor, "Off", "On", "On"},
    {ParameterID::nVoice, "1", "8", "16"},
    {ParameterID::nUnison, "1", "2", "8"},
    {ParameterID::unisonDetuneRandom, "Off", "On", "On"},
    {ParameterID::octave, "-12", "0", "4"},
    {ParameterID::semitone, "-120", "0", "48"},
    {ParameterID::milli, "-1000", "0", "1000"},
    {ParameterID::equalTemperament, "1", "12", "120"},
    {ParameterID::pitchA4Hz, "100", "440", "1000"},
  };
  size_t integers = 0;
  // Each true adds 1. The count makes the test fail when an integer parameter is added without a
  // row here.
  for (auto &v : table.value) integers += dynamic_cast<IntValue *>(v.get()) != nullptr;
  EXPECT_EQ(std::size(rows), integers) << "a row for every integer parameter";

  for (const auto &row : rows) {
    auto &p = parameter(row.id);
    const double max = p.getInfo().stepCount;
    const double byDefault = table.getDefaultNormalized(int32_t(row.id));
    // The first entry gives the list its pair type; the braced ones after it are converted to that
    // type.
    for (auto [text, normalized] :
         {std::pair{row.min, 0.0}, {row.byDefault, byDefault}, {row.max, 1.0}}) {
      SCOPED_TRACE(std::string(narrow(p.getInfo().title)) + " " + text);
      EXPECT_EQ(display(row.id, normalized), text);
      auto typed = wide(text);
      Vst::ParamValue parsed = -7.0;
      ASSERT_TRUE(p.fromString(reinterpret_cast<const Vst::TChar *>(typed.c_str()), parsed));
      EXPECT_DOUBLE_EQ(parsed, normalized);
      // The plain value is the shown number too, and converts back.
      const double plain = p.toPlain(normalized);
      // Switches, with one step, are left out: their text is On or Off, on which stod would throw.
      if (max > 1) {
        EXPECT_EQ(plain, std::stod(text));
      }
      EXPECT_DOUBLE_EQ(p.toNormalized(plain), normalized);
    }
  }
}

TEST_F(Registered, TypedTextWithUnpairedSurrogatesIsReadWithoutThrowing)
{
  // A lone surrogate ends the number like any character outside ASCII: the
  // text reads as the number before it.
  const struct {
    // Some literals are split after the escape because a hex escape takes every hex digit that
    // follows: with A in the same literal it would be read as \xD800A.
    std::u16string text;
    const char16_t *number; // what it reads as, or none
  } cases[] = {
    {u"\xDC00", nullptr},
    {u"\xD800", nullptr},
    {u"\xD800"
     u"A",
     nullptr},
    {u"\xD800"
     u"0.5",
     nullptr},
    {u"0.5\xDC00", u"0.5"},
    {u"9.25\xD800"
     u"9",
     u"9.25"},
  };
  // A ranged integer, a switch and a float, so different ways of reading text are covered.
  for (uint32_t id : {ParameterID::nVoice, ParameterID::bypass, ParameterID::exciterNoiseMix}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(id);
      Vst::ParamValue value = -7.0;
      bool accepted = true;
      EXPECT_NO_THROW(accepted = parameter(id).fromString(
                        reinterpret_cast<const Vst::TChar *>(c.text.c_str()), value));
      EXPECT_EQ(accepted, c.number != nullptr);
      // The expected value comes from giving the bare number to the same parameter, so it fits
      // each one's own range. Without a number the starting -7.0 has to remain.
      Vst::ParamValue expected = -7.0;
      if (c.number)
        parameter(id).fromString(reinterpret_cast<const Vst::TChar *>(c.number), expected);
      EXPECT_EQ(value, expected);
    }
  }
}

TEST_F(Registered, TextOfAnyValueIsTheTextOfTheValueLimitedToTheRange)
{
  // A value's text is written into the host's 128 characters and no further,
  // whatever the value: beyond [0, 1] it is the text of the range end, NaN
  // that of 0.
  struct Guarded {
    // The guard array follows the text directly, so a write past 128 units lands in it and can be
    // seen.
    Vst::String128 text;
    Vst::TChar after[512];
  };
  // 1e124 has 125 digits before the point; with the point and 16 decimals it would need 142
  // characters, more than the text holds.
  const double values[] = {NAN,   -NAN,   INFINITY, -INFINITY, -1.0,     2.0,
                           1e124, -1e124, 1e308,    4.9e-324,  -4.9e-324};
  for (uint32_t id = 0; id < 74; ++id) {
    for (double v : values) {
      SCOPED_TRACE("id " + std::to_string(id) + " at " + std::to_string(v));
      Guarded out;
      // A filler other than zero, so that a terminator found later must have been written by
      // toString.
      std::fill(std::begin(out.text), std::end(out.text), Vst::TChar(0x2a));
      std::fill(std::begin(out.after), std::end(out.after), Vst::TChar(0x2a));
      parameter(id).toString(v, out.text);

      EXPECT_TRUE(std::all_of(std::begin(out.after), std::end(out.after),
                              [](Vst::TChar c) { return c == 0x2a; }));
      // Stops here if there is no terminator, as narrow would read past the text.
      ASSERT_TRUE(std::find(std::begin(out.text), std::end(out.text), 0) != std::end(out.text));
      // NaN needs its own case: its comparisons are all false, so clamp would hand it back.
      const double limited = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
      EXPECT_EQ(narrow(out.text), display(id, limited));
    }
  }
}

} // namespace
