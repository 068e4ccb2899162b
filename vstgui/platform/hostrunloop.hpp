// The host's run loop as the X11 back end sees it. Linux hosts offer one
// through their IPlugFrame (Steinberg::Linux::IRunLoop); Windows hosts have
// none, the window's own timer runs the idle there.
#pragma once

#include "../platform.hpp"

namespace Steinberg {
class IPlugFrame;
}

namespace VSTGUI {

// Null when `plugFrame` is null or offers no run loop.
SharedPointer<X11::IRunLoop> hostRunLoop(Steinberg::IPlugFrame *plugFrame);

} // namespace VSTGUI
