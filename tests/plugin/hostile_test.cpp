// Values and texts a broken or hostile host may send, for every parameter id
// and for ids that are no parameter: nothing throws, and nothing outside
// [0, 1] or non-finite reaches the engine's table or a value the host reads.
#include "plugfactory.hpp"
#include "processortest.hpp"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TestHost;
using Steinberg::Synth::GlobalParameter;
namespace PID = Steinberg::Synth::ParameterID;

namespace {

constexpr ParamID parameterCount = PID::ID_ENUM_LENGTH;
// The engine's table holds 74 values, ids 0 to 73, so 74 is the first id past its end and catches
// a bounds check that is off by one. 0xffffffff is -1 if an id is ever taken as signed.
const ParamID notParameters[] = {74, 75, 79, 1000, 0x7fffffff, 0xffffffff};

// Normalized values: not a number, infinities, beyond either end, denormals
// and values that print to hundreds of characters.
const double hostileValues[] = {NAN,      -NAN,   INFINITY,    -INFINITY, -1.0,  -4.9e-324,
                                4.9e-324, 1e-310, 1.0 + 1e-15, 2.0,       1e124, 1e308};

bool inUnitRange(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

// What the table holds after the host sends a value: limited to [0, 1],
// NaN taken as 0.
double limited(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

struct HostileText {
  std::u16string text;
  bool accepted; // by every parameter; the value is then checked to be in range
};

std::vector<HostileText> hostileTexts()
{
  // A text that spells an infinity or overflows a double still counts as a number and must come
  // out within [0, 1]; one that spells NaN or has no number at its start is refused. Leading
  // spaces and junk after a number are tolerated. The literal ending in A is in two pieces because
  // A is a hex digit and would otherwise join the escape.
  return {
    {u"nan", false},
    {u"-NaN", false},
    {u"nan(123)", false},
    {u"inf", true},
    {u"-Infinity", true},
    {u"1e308", true},
    {u"1e309", true},
    {u"-1e309", true},
    {u"1e-320", true},
    {u"5", true},
    {u"-5", true},
    {u"0x1p2000", true},
    {u"\xDC00", false},
    {u"\xD800", false},
    {u"\xD800"
     u"A",
     false},
    {u"0.5\xDC00", true},
    {u"", false},
    {std::u16string(10000, u'9'), true},
    {std::u16string(10000, u'x'), false},
    {std::u16string(9999, u' ') + u"1", true},
  };
}

// Google Test builds a new fixture for each test, so values set on the controller in one test do
// not reach the next.
class HostileController : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(controller->initialize(nullptr), kResultOk); }
  void TearDown() override { controller->terminate(); }

  IPtr<Synth::Controller> controller = owned(new Synth::Controller);
};

TEST_F(HostileController, NormalizedValuesForEveryId)
{
  for (ParamID id = 0; id < parameterCount; ++id) {
    for (double value : hostileValues) {
      SCOPED_TRACE("id " + std::to_string(id) + " value " + std::to_string(value));
      // The NaNs stand first in hostileValues, so for them this is the value the parameter had
      // after initialize. The controller keeps it, unlike the engine's table, where NaN becomes 0.
      const double before = controller->getParamNormalized(id);
      const tresult result = controller->setParamNormalized(id, value);
      if (std::isnan(value)) {
        EXPECT_EQ(result, kResultFalse);
        EXPECT_EQ(controller->getParamNormalized(id), before) << "NaN is ignored";
      } else {
        EXPECT_EQ(result, kResultOk);
        EXPECT_EQ(controller->getParamNormalized(id), limited(value));
      }

      String128 text{};
      EXPECT_EQ(controller->getParamStringByValue(id, value, text), kResultOk);
      // The text starts zeroed, so the search fails only if the call filled all 128 units and left
      // no terminator. In fixed notation 1e308 alone has 309 digits.
      EXPECT_NE(std::find(std::begin(text), std::end(text), 0), std::end(text));
      EXPECT_TRUE(std::isfinite(controller->normalizedParamToPlain(id, value)));
      // The same number now serves as a plain value. Normalized results share one range; the plain
      // result above follows each parameter's own scale, so it need only be finite.
      EXPECT_TRUE(inUnitRange(controller->plainParamToNormalized(id, value)));
    }
  }
  for (ParamID id : notParameters) {
    String128 text{};
    EXPECT_EQ(controller->setParamNormalized(id, 0.5), kResultFalse) << id;
    EXPECT_EQ(controller->getParamStringByValue(id, NAN, text), kResultFalse) << id;
  }
}

TEST_F(HostileController, TypedTextsForEveryId)
{
  const auto texts = hostileTexts();
  for (ParamID id = 0; id < parameterCount; ++id) {
    for (const HostileText &c : texts) {
      SCOPED_TRACE(
        "id " + std::to_string(id) + " text of " + std::to_string(c.text.size()) +
        " characters starting " +
        std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 8)));
      std::u16string text = c.text;
      // -7.0 lies outside [0, 1], so a value left unwritten cannot pass for an accepted one.
      // Likewise kInternalError stays if the call throws, and it matches neither expected result.
      ParamValue value = -7.0;
      tresult result = kInternalError;
      EXPECT_NO_THROW(result = controller->getParamValueByString(
                        id, reinterpret_cast<TChar *>(text.data()), value));
      EXPECT_EQ(result, c.accepted ? kResultOk : kResultFalse);
      if (c.accepted)
        EXPECT_TRUE(inUnitRange(value)) << value;
      else
        EXPECT_EQ(value, -7.0) << "a refused text leaves the value alone";
    }
  }
  ParamValue value = -7.0;
  EXPECT_EQ(controller->getParamValueByString(PID::nVoice, nullptr, value), kResultFalse);
  EXPECT_EQ(controller->getParamValueByString(PID::gain, nullptr, value), kResultFalse);
  std::u16string text = u"0.5";
  for (ParamID id : notParameters)
    EXPECT_EQ(controller->getParamValueByString(id, reinterpret_cast<TChar *>(text.data()), value),
              kResultFalse);
}

// Every value of the table is the one a fresh table takes from the limited
// value: finite, raw values within their scales.
void expectTableHolds(const GlobalParameter &table, double sent)
{
  // Both tables use the same conversions, so exact equality holds on any scale. For a sent 2.0 the
  // fresh table is given 1.0, for NaN 0.0; limited tests for NaN first because std::clamp would
  // return it unchanged.
  GlobalParameter expected;
  for (ParamID id = 0; id < parameterCount; ++id) {
    expected.value[id]->setFromNormalized(limited(sent));
    EXPECT_TRUE(inUnitRange(table.value[id]->getNormalized())) << id;
    EXPECT_EQ(table.value[id]->getFloat(), expected.value[id]->getFloat())
      << id << " sent " << sent;
  }
}

TEST(HostileProcessor, ParameterChangesForEveryIdReachTheEngineLimited)
{
  FakeEngine *engine = new FakeEngine;
  IPtr<TestProcessor> processor = owned(new TestProcessor(engine));
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);
  auto setup = setupAt(48000.0);
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);
  Block block(64);

  for (double value : hostileValues) {
    // The last point of a queue is the one that counts, so the hostile value must override 0.5.
    // Without the clear below, the next block would carry these changes again.
    for (ParamID id = 0; id < parameterCount; ++id) block.changes.add(id, {0.5, value});
    ASSERT_EQ(processor->process(block.prepare(64)), kResultOk);
    block.changes.clear();
    expectTableHolds(engine->table, value);

    // Ids that are no parameter change nothing.
    for (ParamID id : notParameters) block.changes.add(id, {value});
    ASSERT_EQ(processor->process(block.prepare(64)), kResultOk);
    block.changes.clear();
    expectTableHolds(engine->table, value);
  }
  processor->setActive(false);
  processor->terminate();
}

TEST(HostileProcessor, SavedStateOfTheProductionProcessorStaysInRange)
{
  IPtr<Synth::PlugProcessor> processor = owned(new Synth::PlugProcessor);
  ASSERT_EQ(processor->initialize(nullptr), kResultOk);
  auto setup = setupAt(48000.0);
  ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
  ASSERT_EQ(processor->setActive(true), kResultOk);
  Block block(256);

  for (double value : hostileValues) {
    // Bypass is left out because a value limited to 1 would switch it on, and a bypassed engine is
    // no longer rendered once faded out. The note below gives the engine something to play with
    // these values.
    for (ParamID id = 0; id < parameterCount; ++id)
      if (id != PID::bypass) block.changes.add(id, {value});
    block.events.noteOn(0, -1, 60, 0.8f);
    ASSERT_EQ(processor->process(block.prepare(256)), kResultOk);
    block.changes.clear();
    block.events.clear();

    MemoryStream stream;
    ASSERT_EQ(processor->getState(&stream), kResultOk);
    const auto saved = bytesOf(stream);
    // Each round sets every id but bypass, so nothing of earlier rounds remains and a fresh table
    // gives the expected state. Comparing bytes also catches a wrong value that is still in range.
    const auto expected = stateBlock([&](GlobalParameter &table) {
      for (ParamID id = 0; id < parameterCount; ++id)
        if (id != PID::bypass) table.value[id]->setFromNormalized(limited(value));
    });
    EXPECT_EQ(saved, expected) << "byte for byte, after " << value;
  }
  processor->setActive(false);
  processor->terminate();
}

} // namespace
