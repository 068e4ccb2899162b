// Windows hosts have no run loop to offer: the frame's window runs the
// idle on a timer of its own.
#include "../hostrunloop.hpp"

namespace VSTGUI {

SharedPointer<X11::IRunLoop> hostRunLoop(Steinberg::IPlugFrame *) { return nullptr; }

} // namespace VSTGUI
