/*
 * Formats a number by two snprintf calls, one to measure and one to write, then cuts off the
 * terminator the second needed.
 */
#include "knobtext.hpp"

#include <cmath>
#include <cstdio>

namespace VSTGUI {

std::string formatKnobNumber(double x, bool isDecibel, int32_t precision, int32_t displayOffset)
{
  if (isDecibel) x = 20.0 * std::log10(x);
  // At precision 0, 2.7 becomes 2 and -0.5 becomes -1.
  if (precision == 0) x = std::floor(x);
  const double shown = double(displayOffset) + x;

  const int length = std::snprintf(nullptr, 0, "%.*f", int(precision), shown);
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", int(precision), shown);
  text.resize(size_t(length));
  return text;
}

} // namespace VSTGUI
