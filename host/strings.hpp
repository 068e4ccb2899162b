// Text conversion between the VST 3 interfaces' UTF-16 and UTF-8.
#pragma once

#include "pluginterfaces/base/ftypes.h"

#include <string>

namespace Kelmora::Host {

// UTF-16 (as the VST 3 interfaces use it) to UTF-8 and back. Unpaired
// surrogates become U+FFFD.
std::string toUtf8(const Steinberg::char16 *text, size_t maxLength);
std::u16string toUtf16(const std::string &text);

} // namespace Kelmora::Host
