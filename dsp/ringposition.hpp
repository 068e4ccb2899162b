// The write position of a group's ring buffers, kept per lane for the lane
// path and shared by every sounding lane on the vector path.
#pragma once

#include "lanes.hpp"
#include "laneops.hpp"

#include <stdint.h>

namespace DSPCORE_NAMESPACE {

// Where a group's ring buffers are written next: each lane's own index, and
// the one index every sounding lane shares on the vector path. The combs and
// the strings each keep one, since all delays of a voice advance together.
struct RingWritePosition {
  LaneInts write;
  int32_t commonWrite;

protected:
  int32_t writePosition(const LaneOps &a) const { return write[a.lane]; }
  int32_t writePosition(const VecOps &) const { return commonWrite; }
  void setWritePosition(const LaneOps &a, int32_t position) { write[a.lane] = position; }
  void setWritePosition(const VecOps &a, int32_t position)
  {
    commonWrite = position;
    a.store(write, VecOps::splatInt(position));
  }
};

} // namespace DSPCORE_NAMESPACE
