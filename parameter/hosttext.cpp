#include "hosttext.hpp"

#include "pluginterfaces/base/ustring.h"

#include <cstdio>
#include <string>

namespace Steinberg {
namespace Vst {

bool scanNumber(const TChar *text, double &value)
{
  if (text == nullptr) return false;
  // Narrowed by hand: the SDK's conversion throws on unpaired surrogates.
  // '\x7f' is no part of any number, so it ends the conversion there.
  std::string ascii;
  for (const TChar *c = text; *c != 0; ++c) ascii.push_back(*c < 128 ? char(*c) : '\x7f');

  double number = 0.0;
  if (std::sscanf(ascii.c_str(), "%lf", &number) != 1) return false;
  value = number;
  return true;
}

void printNumber(double value, int32 precision, String128 string)
{
  char text[128];
  std::snprintf(text, sizeof(text), "%.*lf", int(precision), value);
  UString(string, 128).fromAscii(text);
}

} // namespace Vst
} // namespace Steinberg
