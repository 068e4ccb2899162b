// Creation of the back ends; internal to the toolkit. Each platform's files
// define the native frame and the bitmap of its kind.
#pragma once

#include "../platform.hpp"

namespace VSTGUI {

class CFrame;

std::unique_ptr<IPlatformFrame> createOffscreenPlatformFrame(CFrame *frame);
// The platform's own window inside `parent` (an X window id on Linux, an
// HWND on Windows); nullptr when the window system cannot be reached or
// `parent` is no window. `runLoop` serves the X11 frame's connection.
std::unique_ptr<IPlatformFrame> createNativePlatformFrame(CFrame *frame, void *parent,
                                                          X11::IRunLoop *runLoop);

} // namespace VSTGUI
