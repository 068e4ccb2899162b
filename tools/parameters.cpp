/*
 * Turns settings given as text into the normalized 0 to 1 values a plug-in takes, and turns the
 * plug-in's parameters back into a table or JSON. An assignment is split at its equals sign, its
 * name looked up and its value checked in plain units before it is normalized; an unknown name is
 * answered with the closest known ones. Listings are gathered once as plain values, which the two
 * printers then only format. Both directions take their ranges from the same helpers, so a listed
 * range is the one a setting is checked against. Nothing here changes the plug-in: settings are
 * returned to the caller.
 */
#include "parameters.hpp"

#include "editdistance.hpp"

#include "parametertable.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <nlohmann/json.hpp>

namespace Kelmora::Render {

using Host::Result;
using Steinberg::Vst::ParamValue;

namespace {

// strtod alone would skip leading blanks, stop quietly at trailing text and accept "inf" and
// "nan"; the checks around it refuse all of these. out may have been written even when the result
// is false.
bool parseDouble(const std::string &text, double &out)
{
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

// Base 10 is fixed, so "010" is ten. "12.0" and "1e3" fail because strtoll stops before their end,
// and a number too large for long long fails through errno.
bool parseInteger(const std::string &text, long long &out)
{
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

std::string formatNumber(double value) { return plainNumber(value); }

// What a Kelmora parameter means, from its row of the parameter table: the
// host interface carries no units. Null for a name the table does not hold.
const char *describedUnit(const std::string &name)
{
  for (const auto &row : Steinberg::Synth::parameterTable)
    if (name == row.name) return row.unit;
  return nullptr;
}

// One step means two states, 0 and 1.
bool isSwitch(const Host::ParameterEntry &entry) { return entry.stepCount == 1; }

// A control the module keeps to itself (Kelmora's sustain pedal, which only
// the MIDI mapping sets): neither listed nor set by name.
bool isHidden(const Host::ParameterEntry &entry)
{
  return (entry.flags & Steinberg::Vst::ParameterInfo::kIsHidden) != 0;
}

std::string lowerCase(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

struct Range {
  double low, high;
};

// The whole number a stepped parameter's first step stands for: the
// module's own plain value there when its plain values count the steps one
// by one (Kelmora's integers show -12..4 for "octave", a range parameter its
// minimum), else 0, for modules whose plain value is the normalized one.
double firstStep(const Host::Plugin &plugin, const Host::ParameterEntry &entry)
{
  const double low = plugin.toPlain(entry.id, 0.0);
  const double high = plugin.toPlain(entry.id, 1.0);
  // For "octave" with 16 steps, low is -12 and high is 4; their difference is 16, so the first
  // step is -12. A module that shows 0 to 1 for 4 steps fails the test and counts from 0.
  const bool countsSteps = low == std::floor(low) && high - low == double(entry.stepCount);
  return countsSteps ? low : 0.0;
}

// The ends of a parameter in plain units, low never above high. A stepped one runs from its first
// step over stepCount more, so -12 with 16 steps gives -12 to 4.
Range plainRange(const Host::Plugin &plugin, const Host::ParameterEntry &entry)
{
  if (entry.stepCount > 0) {
    const double first = firstStep(plugin, entry);
    return {first, first + entry.stepCount};
  }
  const double a = plugin.toPlain(entry.id, 0.0);
  const double b = plugin.toPlain(entry.id, 1.0);
  // A scale may fall as the normalized value rises, so the two ends are put in order.
  return {std::min(a, b), std::max(a, b)};
}

double plainValue(const Host::Plugin &plugin, const Host::ParameterEntry &entry,
                  ParamValue normalized)
{
  // Rounding gives the nearest step: with a first step of -12 and 16 steps, 0.75 is step 12 and
  // the plain value 0.
  if (entry.stepCount > 0)
    return firstStep(plugin, entry) + std::round(normalized * entry.stepCount);
  return plugin.toPlain(entry.id, normalized);
}

} // namespace

std::string plainNumber(double value)
{
  // Ten significant digits hide the last-bit noise of a scale's map and
  // still hold every 24-bit seed.
  char text[64];
  std::snprintf(text, sizeof(text), "%.10g", value);
  // Negative zero prints as "-0", which would look odd in a range or a listing.
  return std::string(text) == "-0" ? "0" : text;
}

// Names within the edit limit or starting with the given text, best first and at most count of
// them. The stable sort keeps equally close names in the order they came in.
std::vector<std::string> closestNames(const std::vector<std::string> &names,
                                      const std::string &name, size_t count)
{
  std::vector<std::pair<size_t, std::string>> scored;
  // Longer names may hold more typing errors: up to 11 letters allow 3 edits, 12 allow 4.
  const size_t limit = std::max<size_t>(3, name.size() / 3);
  for (const auto &candidate : names) {
    const size_t distance = editDistance(name, candidate);
    // A prefix ("frequency" for "frequency0") counts as close too.
    const bool prefix = !name.empty() && candidate.compare(0, name.size(), name) == 0;
    // A prefix scores 0 however much longer the candidate is, so it comes ahead of any name that
    // needs an edit.
    if (distance <= limit || prefix) scored.emplace_back(prefix ? 0 : distance, candidate);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::string> result;
  for (size_t i = 0; i < scored.size() && i < count; ++i) result.push_back(scored[i].second);
  return result;
}

Result<ParameterSetting> resolveSetting(const Host::Plugin &plugin, const std::string &assignment)
{
  const size_t equals = assignment.find('=');
  // An empty name is refused here. An empty value, as in "name=", passes and is refused by the
  // number parsers in resolveValue.
  if (equals == std::string::npos || equals == 0)
    return Result<ParameterSetting>::failure("--set wants NAME=VALUE, not '" + assignment + "'");
  // Only the first equals sign splits, so any later one belongs to the value.
  return resolveValue(plugin, assignment.substr(0, equals), assignment.substr(equals + 1));
}

// Checks the text in the units the listing shows and returns the normalized value. Stepped
// parameters are converted here by counting steps; for the others the plug-in converts the text
// itself.
Result<ParameterSetting> resolveValue(const Host::Plugin &plugin, const std::string &name,
                                      const std::string &text)
{
  const Host::ParameterEntry *entry = plugin.findParameter(name);
  // A hidden parameter gets the same answer as an unknown name, and it is left out of the
  // suggestions as well.
  if (entry != nullptr && isHidden(*entry)) entry = nullptr;
  if (entry == nullptr) {
    std::vector<std::string> names;
    for (const auto &p : plugin.parameters())
      if (!isHidden(p)) names.push_back(p.title);
    const auto close = closestNames(names, name, 3);
    std::string message = "unknown parameter '" + name + "'";
    if (!close.empty()) {
      message += "; closest: ";
      for (size_t i = 0; i < close.size(); ++i) message += (i ? ", " : "") + close[i];
    }
    return Result<ParameterSetting>::failure(message + " (--list-params lists all)");
  }

  const Range range = plainRange(plugin, *entry);
  const std::string rangeText =
    "[" + formatNumber(range.low) + ", " + formatNumber(range.high) + "]";
  if (entry->stepCount > 0) {
    // The words work in any case and only for switches, whose two steps are exactly 0.0 and 1.0.
    if (isSwitch(*entry) && (lowerCase(text) == "on" || lowerCase(text) == "off"))
      return ParameterSetting{entry->id, lowerCase(text) == "on" ? 1.0 : 0.0};
    long long raw = 0;
    double number = 0.0;
    if (!parseInteger(text, raw)) {
      // Any notation of a whole number, as listings and spreadsheets write them.
      if (!parseDouble(text, number) || number != std::floor(number) || std::fabs(number) > 1e15)
        return Result<ParameterSetting>::failure("value '" + text + "' of " + name +
                                                 " is not an integer" +
                                                 (isSwitch(*entry) ? " nor On or Off" : ""));
      raw = static_cast<long long>(number);
    }
    if (double(raw) < range.low || double(raw) > range.high)
      return Result<ParameterSetting>::failure("value " + text + " of " + name +
                                               " is outside its range " + rangeText);
    // The inverse of plainValue: 0 in a range of -12 to 4 is (0 + 12) / 16 = 0.75.
    return ParameterSetting{entry->id, (double(raw) - range.low) / entry->stepCount};
  }

  double plain = 0.0;
  if (!parseDouble(text, plain))
    return Result<ParameterSetting>::failure("value '" + text + "' of " + name +
                                             " is not a number");
  // The range ends come from the scale's map, so allow its rounding.
  const double tolerance = 1e-9 * std::max({1.0, std::fabs(range.low), std::fabs(range.high)});
  // For a range up to 20000 the tolerance is 0.00002. A value let through just past an end is
  // brought back by the clamp on the result.
  if (plain < range.low - tolerance || plain > range.high + tolerance)
    return Result<ParameterSetting>::failure("value " + text + " of " + name +
                                             " is outside its range " + rangeText);
  // The plug-in gets the text as typed; the number parsed above serves only for the range check.
  const auto normalized = plugin.valueByString(entry->id, text);
  if (!normalized)
    return Result<ParameterSetting>::failure("the plug-in cannot convert value '" + text + "' of " +
                                             name);
  return ParameterSetting{entry->id, std::clamp(*normalized, 0.0, 1.0)};
}

ParamValue normalizedOf(const Host::Plugin &plugin, const Host::ParameterEntry &entry, double plain)
{
  if (entry.stepCount > 0)
    return std::clamp(std::round(plain), 0.0, double(entry.stepCount)) / entry.stepCount;
  char text[64];
  // Seventeen significant digits bring back the same double when read again, so going through text
  // loses nothing.
  std::snprintf(text, sizeof(text), "%.17g", plain);
  // Text the plug-in cannot convert counts as 0, with no error to the caller.
  return std::clamp(plugin.valueByString(entry.id, text).value_or(0.0), 0.0, 1.0);
}

// Collects every parameter that is not hidden, in the plug-in's order, with its values already in
// plain units so that the printers need no plug-in.
std::vector<ParameterListing> listParameters(const Host::Plugin &plugin)
{
  std::vector<ParameterListing> list;
  for (const auto &entry : plugin.parameters()) {
    if (isHidden(entry)) continue;
    ParameterListing p;
    p.id = entry.id;
    p.name = entry.title;
    const Range range = plainRange(plugin, entry);
    p.low = range.low;
    p.high = range.high;
    p.integer = entry.stepCount > 0;
    p.isSwitch = isSwitch(entry);
    p.unit = entry.units; // another module may name its own
    // The table's unit replaces the host's when the title has a row there; otherwise the host's
    // stays.
    if (const char *unit = describedUnit(entry.title)) p.unit = unit;
    // Lets a reader of the listing go from steps to plain values: plain is offset plus the step
    // number.
    if (p.integer) p.offset = range.low;
    p.defaultValue = plainValue(plugin, entry, entry.defaultNormalized);
    // Read once, so that the plain value and the host text describe the same setting.
    const ParamValue current = plugin.controller()->getParamNormalized(entry.id);
    p.currentValue = plainValue(plugin, entry, current);
    p.displayText = plugin.stringByValue(entry.id, current);
    list.push_back(p);
  }
  return list;
}

std::string parameterTable(const std::vector<ParameterListing> &parameters)
{
  std::ostringstream out;
  char line[512];
  // The heading and the rows share this format, which keeps the columns aligned. The widths are
  // minimums: a longer name is not cut but pushes the rest of its row to the right.
  const char *format = "%-4s %-22s %-26s %-12s %-12s %-16s %s\n";
  std::snprintf(line, sizeof(line), format, "id", "name", "range", "default", "current",
                "host text", "unit");
  out << line;
  for (const auto &p : parameters) {
    const std::string range =
      plainNumber(p.low) + " .. " + plainNumber(p.high) + (p.integer ? " (integer)" : "");
    auto value = [](double v) { return plainNumber(v); };
    // The strings made in this call last until it ends, so their c_str pointers stay valid while
    // snprintf reads them.
    std::snprintf(line, sizeof(line), format, std::to_string(p.id).c_str(), p.name.c_str(),
                  range.c_str(), value(p.defaultValue).c_str(), value(p.currentValue).c_str(),
                  p.displayText.c_str(), p.unit.c_str());
    out << line;
  }
  return out.str();
}

std::string parameterJson(const std::vector<ParameterListing> &parameters)
{
  // The numbers as the table prints them, without the scales' noise.
  auto clean = [](double v) { return std::strtod(plainNumber(v).c_str(), nullptr); };
  nlohmann::json list = nlohmann::json::array();
  for (const auto &p : parameters) {
    // Each inner pair is a key and its value, which the library takes as an object. Its default
    // object type sorts by key, so the order written here is not the order in the output.
    list.push_back({{"id", p.id},
                    {"name", p.name},
                    {"min", clean(p.low)},
                    {"max", clean(p.high)},
                    {"integer", p.integer},
                    {"switch", p.isSwitch},
                    {"unit", p.unit},
                    {"offset", p.offset},
                    {"default", clean(p.defaultValue)},
                    {"current", clean(p.currentValue)},
                    {"hostText", p.displayText}});
  }
  return list.dump(2) + "\n";
}

} // namespace Kelmora::Render
