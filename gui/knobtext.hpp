// The number a text knob shows for a mapped value.
#pragma once

#include <cstdint>
#include <string>

namespace VSTGUI {

// Decibels of x when asked; with no digits after the point x is floored
// (towards minus infinity) rather than rounded; then displayOffset is added
// and the sum written with exactly `precision` digits, rounded.
std::string formatKnobNumber(double x, bool isDecibel, int32_t precision, int32_t displayOffset);

} // namespace VSTGUI
