/*
 * Checks the byte block in which a parameter table is saved and loaded. The tests write a table to
 * a memory stream, inspect or patch the bytes by offset, and load them through a second stream.
 * The helpers handle numbers low byte first on any machine, so the layout is checked along with
 * the values. Floats are stored as normalized positions, integers raw.
 */
#include "parameter.hpp"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Synth;

namespace {

std::vector<uint8_t> writeState(GlobalParameter &table)
{
  MemoryStream stream;
  EXPECT_EQ(table.getState(&stream), kResultOk);
  // The stream owns this buffer and frees it on return, hence the copy.
  auto data = reinterpret_cast<const uint8_t *>(stream.getData());
  return std::vector<uint8_t>(data, data + stream.getSize());
}

tresult readState(GlobalParameter &table, const std::vector<uint8_t> &bytes)
{
  MemoryStream stream;
  int32 written = 0;
  stream.write(const_cast<uint8_t *>(bytes.data()), int32(bytes.size()), &written);
  // Writing leaves the position at the end; without going back to the start, setState would find
  // nothing to read.
  stream.seek(0, IBStream::kIBSeekSet, nullptr);
  return table.setState(&stream);
}

uint32_t u32At(const std::vector<uint8_t> &b, size_t offset)
{
  // Each byte is widened to unsigned before shifting, as a high byte moved up by 24 would not fit
  // a signed int.
  return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
         uint32_t(b[offset + 3]) << 24;
}

double f64At(const std::vector<uint8_t> &b, size_t offset)
{
  uint64_t bits = 0;
  // Starts at the highest byte, so the one at the lowest offset ends up in the lowest bits.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[offset + i];
  double value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void putU32(std::vector<uint8_t> &b, size_t offset, uint32_t v)
{
  for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
}

void putF64(std::vector<uint8_t> &b, size_t offset, double v)
{
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  for (int i = 0; i < 8; ++i) b[offset + i] = uint8_t(bits >> (8 * i));
}

// Offset of each value in the state block: 4 bytes per integer, 8 per float.
std::vector<size_t> stateOffsets(GlobalParameter &table)
{
  // Value 0 is an integer and values 1 to 23 are floats, so value 24 starts at 4 + 23 * 8 = 188.
  std::vector<size_t> offsets;
  size_t offset = 0;
  for (auto &v : table.value) {
    offsets.push_back(offset);
    offset += dynamic_cast<IntValue *>(v.get()) ? 4 : 8;
  }
  return offsets;
}

TEST(State, DefaultBlockLayout)
{
  GlobalParameter table;
  const auto bytes = writeState(table);
  ASSERT_EQ(bytes.size(), stateSize);

  const auto offsets = stateOffsets(table);
  // Fixed numbers on purpose: the computed offsets follow the table's types, so they alone would
  // not notice a value changing type and moving those after it.
  const struct {
    uint32_t id;
    size_t offset;
  } knownOffsets[] = {{0, 0},    {1, 4},    {24, 188}, {25, 196}, {33, 260}, {47, 372},
                      {48, 380}, {49, 384}, {51, 400}, {59, 432}, {60, 436}, {62, 452},
                      {64, 460}, {67, 484}, {72, 504}, {73, 508}};
  for (const auto &k : knownOffsets) EXPECT_EQ(offsets[k.id], k.offset) << "id " << k.id;

  EXPECT_EQ(u32At(bytes, 0), 0u);           // bypass off
  EXPECT_NEAR(f64At(bytes, 4), 0.5, 1e-15); // frequency0 at 100 Hz, stored normalized
  EXPECT_EQ(u32At(bytes, 400), 11467559u);  // seedNoise, raw
  EXPECT_EQ(u32At(bytes, 452), 7u);         // nVoice
  EXPECT_EQ(u32At(bytes, 488), 12u);        // octave
  // Raw integers lack the display offset: 340 here is shown to the user as 440.
  EXPECT_EQ(u32At(bytes, 504), 340u);       // pitchA4Hz
  EXPECT_DOUBLE_EQ(f64At(bytes, 508), 0.5); // pitchBend

  for (uint32_t id = 0; id < 74; ++id) {
    if (dynamic_cast<IntValue *>(table.value[id].get()))
      EXPECT_EQ(u32At(bytes, offsets[id]), table.value[id]->getInt()) << id;
    else
      EXPECT_NEAR(f64At(bytes, offsets[id]), table.getDefaultNormalized(int32_t(id)), 1e-12) << id;
  }
}

TEST(State, ModifiedTableReadsBack)
{
  GlobalParameter source;
  // Spreads the values over hundredths: id 1 gets 0.37, id 3 gets 111 % 101 = 10, so 0.10. No two
  // ids share a position, so swapped values would show.
  for (uint32_t id = 0; id < 74; ++id) source.value[id]->setFromNormalized((id * 37 % 101) / 100.0);
  const auto bytes = writeState(source);

  GlobalParameter restored;
  ASSERT_EQ(readState(restored, bytes), kResultOk);
  for (uint32_t id = 0; id < 74; ++id) {
    // Integers come back exactly. Floats pass through their scale to a position and back, so they
    // get a tolerance relative to their size, with the added 1 covering values near zero.
    if (dynamic_cast<IntValue *>(source.value[id].get()))
      EXPECT_EQ(restored.value[id]->getInt(), source.value[id]->getInt()) << id;
    else
      EXPECT_NEAR(restored.value[id]->getFloat(), source.value[id]->getFloat(),
                  1e-9 * (1.0 + source.value[id]->getFloat()))
        << id;
  }
}

TEST(State, ShortBlockAppliesWhatItHolds)
{
  GlobalParameter source;
  for (auto &v : source.value) v->setFromNormalized(1.0);
  auto bytes = writeState(source);
  bytes.pop_back(); // 515 bytes: pitchBend is cut

  GlobalParameter target;
  // Neither the default 0.5 nor the 1.0 in the source, so finding it afterwards proves that the
  // cut value was left alone.
  target.value[ParameterID::pitchBend]->setFromNormalized(0.25);
  // A short block is reported as a failure although the complete values before the cut are
  // applied; callers cannot take this result to mean an unchanged table.
  EXPECT_EQ(readState(target, bytes), kResultFalse);
  EXPECT_EQ(target.value[ParameterID::pitchA4Hz]->getInt(), 900u);
  EXPECT_DOUBLE_EQ(target.value[ParameterID::gain]->getFloat(), 1.0);
  EXPECT_DOUBLE_EQ(target.value[ParameterID::pitchBend]->getFloat(), 0.25);

  GlobalParameter empty;
  EXPECT_EQ(readState(empty, {}), kResultFalse);
  EXPECT_EQ(empty.value[ParameterID::bypass]->getInt(), 0u);
}

TEST(State, StoredValuesAreLimited)
{
  GlobalParameter table;
  auto bytes = writeState(table);
  const auto offsets = stateOffsets(table);
  // Each patched value lies outside its range. On loading, floats are limited as positions and
  // then scaled: -4.0 becomes position 0, which for distance is 0.001. NaN also becomes position
  // 0, so the cutoff is 20. Integers are limited to their maximum, 20 to 16 for octave.
  putF64(bytes, offsets[ParameterID::gain], 1.5);
  putU32(bytes, offsets[ParameterID::octave], 20);
  putU32(bytes, offsets[ParameterID::bypass], 5);
  putF64(bytes, offsets[ParameterID::lowpassCutoff], std::numeric_limits<double>::quiet_NaN());
  putF64(bytes, offsets[ParameterID::distance], -4.0);
  bytes.push_back(0xff); // bytes after the block are not read

  ASSERT_EQ(readState(table, bytes), kResultOk);
  EXPECT_DOUBLE_EQ(table.value[ParameterID::gain]->getFloat(), 1.0);
  EXPECT_EQ(table.value[ParameterID::octave]->getInt(), 16u);
  EXPECT_EQ(table.value[ParameterID::bypass]->getInt(), 1u);
  EXPECT_DOUBLE_EQ(table.value[ParameterID::lowpassCutoff]->getFloat(), 20.0);
  EXPECT_DOUBLE_EQ(table.value[ParameterID::lowpassCutoff]->getNormalized(), 0.0);
  EXPECT_DOUBLE_EQ(table.value[ParameterID::distance]->getFloat(), 0.001);
}

} // namespace
