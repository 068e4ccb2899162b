// What the screen shows of a window, as a PNG file: read back from the
// window system (under Wine, from the X server), not drawn again.
#pragma once

#include <windows.h>

#include <string>

namespace kelmora_test {

bool writeScreenshot(HWND window, const std::string &path);

} // namespace kelmora_test
