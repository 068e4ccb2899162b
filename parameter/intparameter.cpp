/*
 * Presents a stored integer to the host as the number the user sees. Text goes through toString
 * and fromString, which rely on toPlain and toNormalized for the display offset and the scale. A
 * step count of 1 marks a switch, which gets words instead of digits.
 */
#include "intparameter.hpp"
#include "hosttext.hpp"
#include "value.hpp"

#include "pluginterfaces/base/ustring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Steinberg {
namespace Vst {

namespace {

// The text's first word, case-insensitively, equals the word.
bool startsWithWord(const TChar *text, const char *word)
{
  // A text shorter than the word stops here, because its terminating zero differs from the letter.
  for (; *word != 0; ++text, ++word) {
    const TChar c = (*text >= 'A' && *text <= 'Z') ? TChar(*text - 'A' + 'a') : *text;
    if (c != TChar(*word)) return false;
  }
  // "ON" and "on air" match "on", but "once" does not.
  return *text == 0 || *text == ' ';
}

} // namespace

// The scale's maximum becomes the step count. Only the scale's address is kept, so it must outlive
// the parameter.
IntParameter::IntParameter(const TChar *title, ParamID tag, const SomeDSP::IntScale<double> &scale,
                           int32 displayOffset, const TChar *units,
                           ParamValue defaultValueNormalized, int32 flags, UnitID unitID,
                           const TChar *shortTitle)
  : Parameter(title, tag, units, defaultValueNormalized, int32(scale.getMax()), flags, unitID,
              shortTitle),
    scale(&scale),
    displayOffset(displayOffset)
{
}

void IntParameter::toString(ParamValue normalized, String128 string) const
{
  const ParamValue value = clampNormalized(normalized);
  if (info.stepCount == 1) {
    UString(string, 128).assign(value > 0.5 ? STR16("On") : STR16("Off"));
    return;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(toPlain(value)));
  UString(string, 128).fromAscii(text);
}

bool IntParameter::fromString(const TChar *string, ParamValue &normalized) const
{
  // Other text on a switch falls through to the number path, so "1" works too.
  if (info.stepCount == 1 && string != nullptr) {
    const bool on = startsWithWord(string, "on");
    if (on || startsWithWord(string, "off")) {
      normalized = on ? 1.0 : 0.0;
      return true;
    }
  }
  double shown = 0.0;
  if (!scanNumber(string, shown) || std::isnan(shown)) return false;
  normalized = toNormalized(shown);
  return true;
}

ParamValue IntParameter::toPlain(ParamValue normalized) const
{
  // With an offset of -12, a stored 11 is shown as -1.
  return double(scale->map(clampNormalized(normalized))) + displayOffset;
}

ParamValue IntParameter::toNormalized(ParamValue plain) const
{
  // Tested first because std::clamp would pass NaN through.
  if (std::isnan(plain)) return 0.0;
  // Limited before rounding, so that no number is too large to round.
  const double stored = std::clamp(plain - displayOffset, 0.0, scale->getMax());
  // With an offset of 1, a typed 8.4 becomes 7.4 and is stored as 7, shown as 8.
  return scale->reverseMap(std::round(stored));
}

} // namespace Vst
} // namespace Steinberg
