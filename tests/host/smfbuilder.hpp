// Builds Standard MIDI File bytes for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds Standard MIDI File bytes by hand, so that tests can state exactly
// what a file holds, malformed files included.
using Bytes = std::vector<uint8_t>;

inline void appendBigEndian(Bytes &out, uint32_t value, int bytes)
{
  for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void appendVariableLength(Bytes &out, uint32_t value)
{
  uint8_t groups[4];
  int count = 0;
  do {
    groups[count++] = value & 0x7F;
    value >>= 7;
  } while (value != 0 && count < 4);
  for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(groups[i] | (i > 0 ? 0x80 : 0)));
}

inline Bytes header(uint16_t format, uint16_t tracks, uint16_t division, uint32_t length = 6)
{
  Bytes out = {'M', 'T', 'h', 'd'};
  appendBigEndian(out, length, 4);
  appendBigEndian(out, format, 2);
  appendBigEndian(out, tracks, 2);
  appendBigEndian(out, division, 2);
  return out;
}

// A track chunk around raw event bytes; the length written is the real one
// unless given.
inline Bytes track(const Bytes &events, int64_t length = -1)
{
  Bytes out = {'M', 'T', 'r', 'k'};
  appendBigEndian(out, uint32_t(length < 0 ? int64_t(events.size()) : length), 4);
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

// Event bytes: a delta time then the given bytes.
inline Bytes event(uint32_t delta, std::initializer_list<uint8_t> bytes)
{
  Bytes out;
  appendVariableLength(out, delta);
  out.insert(out.end(), bytes);
  return out;
}

inline Bytes tempo(uint32_t delta, uint32_t microsecondsPerQuarter)
{
  return event(delta, {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16),
                       uint8_t(microsecondsPerQuarter >> 8), uint8_t(microsecondsPerQuarter)});
}

inline Bytes endOfTrack(uint32_t delta = 0) { return event(delta, {0xFF, 0x2F, 0x00}); }

inline Bytes concat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const auto &part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
