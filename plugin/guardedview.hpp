// The editor as the host gets it: its view's entry points answer failures
// with result codes, like every entry point of the plug-in, instead of
// letting an exception (a failed allocation while the window opens, say)
// reach the host.
#pragma once

#include "guarded.hpp"

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
namespace Synth {

template<typename EditorType> class GuardedView : public EditorType {
public:
  using EditorType::EditorType;

  tresult PLUGIN_API attached(void *parent, FIDString type) override
  {
    const tresult result = guarded([&] { return EditorType::attached(parent, type); });
    // A window left half opened is taken down again.
    if (result == kOutOfMemory || result == kInternalError)
      guarded([&] { return EditorType::removed(); });
    return result;
  }
  tresult PLUGIN_API removed() override
  {
    return guarded([&] { return EditorType::removed(); });
  }
  tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) override
  {
    return guarded([&] { return EditorType::onKeyDown(key, keyCode, modifiers); });
  }
  tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) override
  {
    return guarded([&] { return EditorType::onKeyUp(key, keyCode, modifiers); });
  }
  tresult PLUGIN_API onWheel(float distance) override
  {
    return guarded([&] { return EditorType::onWheel(distance); });
  }
  tresult PLUGIN_API onSize(ViewRect *newSize) override
  {
    return guarded([&] { return EditorType::onSize(newSize); });
  }
};

} // namespace Synth
} // namespace Steinberg
