// A stored integer parameter as the player sets it: the stored value plus the
// offset the parameter table gives it (its offsets only, as compile-time
// constants).
#pragma once

#include "parametertable.hpp"

#include <stdint.h>

namespace DSPCORE_NAMESPACE {

// "octave" stores 11 for -1, "nVoice" 7 for eight voices.
template<uint32_t id> int32_t shown(uint32_t stored)
{
  constexpr int32_t offset = Steinberg::Synth::displayOffsetOf(id);
  return int32_t(stored) + offset;
}

} // namespace DSPCORE_NAMESPACE
