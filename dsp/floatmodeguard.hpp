// The floating-point mode the engine runs in, set for the span of a call.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
  #include <xmmintrin.h>
#endif

namespace DSPCORE_NAMESPACE {

// While the engine runs: denormals flushed to zero and read as zero, round
// to nearest, no exception traps, whatever the caller had; the caller's mode
// comes back afterwards.
struct FloatModeGuard {
#if defined(__x86_64__) || defined(_M_X64)
  static constexpr unsigned allExceptionsMasked = 0x1f80u;
  static constexpr unsigned flushToZero = 0x8000u;
  static constexpr unsigned denormalsAreZero = 0x0040u;
  static constexpr unsigned engineMode = allExceptionsMasked | flushToZero | denormalsAreZero;
  unsigned saved;
  FloatModeGuard() : saved(_mm_getcsr()) { _mm_setcsr(engineMode); }
  ~FloatModeGuard() { _mm_setcsr(saved); }
#endif
};

} // namespace DSPCORE_NAMESPACE
