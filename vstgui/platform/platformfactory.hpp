// Creation of the back ends; internal to the toolkit.
#pragma once

#include "../platform.hpp"

namespace VSTGUI {

class CFrame;

std::unique_ptr<IPlatformFrame> createOffscreenPlatformFrame(CFrame* frame);
// nullptr when the X server cannot be reached or `parent` is no window.
std::unique_ptr<IPlatformFrame> createX11PlatformFrame(CFrame* frame, void* parent,
                                                       X11::IRunLoop* runLoop);

} // namespace VSTGUI
