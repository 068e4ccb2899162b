// Entry points of the plug-in's interfaces run their work through these: no
// exception may cross into the host, so whatever escapes becomes the
// interface's answer for a failure.
#pragma once

#include "pluginterfaces/base/funknown.h"

#include <new>

namespace Steinberg {

// The call's result; kOutOfMemory when an allocation failed, kInternalError
// for any other exception.
template<typename Call> tresult guarded(Call &&call) noexcept
{
  try {
    return call();
  } catch (const std::bad_alloc &) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

// The call's result, or `failed` when it throws.
template<typename Result, typename Call> Result guardedOr(Result failed, Call &&call) noexcept
{
  try {
    return call();
  } catch (...) {
    return failed;
  }
}

} // namespace Steinberg
