// Number text of the host parameters, safe for whatever a host passes: no
// exception, nothing written past the host's 128-character string.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

// Reads the number at the start of the host's UTF-16 text as "%lf" does
// ("100 Hz" gives 100). Any character outside ASCII, a lone surrogate
// included, ends the number. False when the text holds no number.
bool scanNumber(const TChar *text, double &value);

// Prints the value with "%.*lf" and the given digits after the point into
// the host's string, cut to fit.
void printNumber(double value, int32 precision, String128 string);

} // namespace Vst
} // namespace Steinberg
