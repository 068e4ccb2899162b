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

std::string narrow(const Vst::TChar *text)
{
  std::string out;
  for (; *text; ++text) out.push_back(char(*text));
  return out;
}

std::u16string wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

struct Registered : public ::testing::Test {
  void SetUp() override { ASSERT_EQ(table.addParameter(container), kResultOk); }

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
      EXPECT_EQ(info.stepCount, 0);
    }
  }
  EXPECT_EQ(narrow(parameter(0).getInfo().title), "bypass");
  EXPECT_EQ(parameter(0).getInfo().flags, Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
  EXPECT_EQ(parameter(0).getInfo().stepCount, 1);
  EXPECT_EQ(narrow(parameter(13).getInfo().title), "frequency12");
  EXPECT_EQ(narrow(parameter(32).getInfo().title), "combTime7");
  EXPECT_EQ(parameter(40).getInfo().flags, Vst::ParameterInfo::kCanAutomate);
  EXPECT_EQ(parameter(ParameterID::seedComb).getInfo().stepCount, 16777215);
  EXPECT_EQ(parameter(ParameterID::milli).getInfo().stepCount, 2000);
  EXPECT_EQ(parameter(ParameterID::nVoice).getInfo().stepCount, 15);
}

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
    {ParameterID::nVoice, 7.0 / 15.0, "0.4667"},
  };
  for (const auto &c : cases) EXPECT_EQ(display(c.id, c.normalized), c.text) << c.id;
  EXPECT_EQ(display(ParameterID::combTime0, 0.5).substr(0, 6), "0.0010");
}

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
    {ParameterID::nVoice, "0.25", true, 0.25}, // integers take the normalized value
    // Numbers beyond [0, 1] never become normalized values; NaN is refused.
    {ParameterID::nVoice, "5", true, 1.0},
    {ParameterID::nVoice, "-3", true, 0.0},
    {ParameterID::seedNoise, "1e308", true, 1.0},
    {ParameterID::seedNoise, "1e999", true, 1.0},
    {ParameterID::bypass, "inf", true, 1.0},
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
    Vst::ParamValue value = -7.0;
    EXPECT_EQ(parameter(c.id).fromString(reinterpret_cast<const Vst::TChar *>(text.c_str()), value),
              c.accepted);
    if (c.accepted)
      EXPECT_NEAR(value, c.normalized, 1e-12);
    else
      EXPECT_EQ(value, -7.0);
  }
}

TEST_F(Registered, TypedTextWithUnpairedSurrogatesIsReadWithoutThrowing)
{
  // A lone surrogate ends the number like any character outside ASCII.
  const struct {
    std::u16string text;
    bool accepted;
    double normalized;
  } cases[] = {
    {u"\xDC00", false, 0.0},
    {u"\xD800", false, 0.0},
    {u"\xD800" u"A", false, 0.0},
    {u"\xD800" u"0.5", false, 0.0},
    {u"0.5\xDC00", true, 0.5},
    {u"0.25\xD800" u"9", true, 0.25},
  };
  for (uint32_t id : {ParameterID::nVoice, ParameterID::bypass, ParameterID::exciterNoiseMix}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(id);
      Vst::ParamValue value = -7.0;
      bool accepted = true;
      EXPECT_NO_THROW(accepted = parameter(id).fromString(
                        reinterpret_cast<const Vst::TChar *>(c.text.c_str()), value));
      EXPECT_EQ(accepted, c.accepted);
      EXPECT_EQ(value, c.accepted ? c.normalized : -7.0);
    }
  }
}

TEST_F(Registered, TextOfAnyValueIsTheTextOfTheValueLimitedToTheRange)
{
  // A value's text is written into the host's 128 characters and no further,
  // whatever the value: beyond [0, 1] it is the text of the range end, NaN
  // that of 0.
  struct Guarded {
    Vst::String128 text;
    Vst::TChar after[512];
  };
  const double values[] = {NAN, -NAN, INFINITY, -INFINITY, -1.0, 2.0, 1e124, -1e124, 1e308,
                           4.9e-324, -4.9e-324};
  for (uint32_t id = 0; id < 74; ++id) {
    for (double v : values) {
      SCOPED_TRACE("id " + std::to_string(id) + " at " + std::to_string(v));
      Guarded out;
      std::fill(std::begin(out.text), std::end(out.text), Vst::TChar(0x2a));
      std::fill(std::begin(out.after), std::end(out.after), Vst::TChar(0x2a));
      parameter(id).toString(v, out.text);

      EXPECT_TRUE(std::all_of(std::begin(out.after), std::end(out.after),
                              [](Vst::TChar c) { return c == 0x2a; }));
      ASSERT_TRUE(std::find(std::begin(out.text), std::end(out.text), 0) != std::end(out.text));
      const double limited = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
      EXPECT_EQ(narrow(out.text), display(id, limited));
    }
  }
}

} // namespace
