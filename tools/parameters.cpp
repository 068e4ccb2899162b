#include "parameters.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace Kelmora::Render {

using Host::Result;
using Steinberg::Vst::ParamValue;

namespace {

size_t editDistance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool parseDouble(const std::string &text, double &out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

bool parseInteger(const std::string &text, long long &out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

std::string formatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.6g", value);
  return text;
}

struct Range {
  double low, high;
};

Range plainRange(const Host::Plugin &plugin, const Host::ParameterEntry &entry) {
  if (entry.stepCount > 0) return {0.0, double(entry.stepCount)};
  const double a = plugin.toPlain(entry.id, 0.0);
  const double b = plugin.toPlain(entry.id, 1.0);
  return {std::min(a, b), std::max(a, b)};
}

double plainDefault(const Host::Plugin &plugin, const Host::ParameterEntry &entry) {
  if (entry.stepCount > 0) return std::round(entry.defaultNormalized * entry.stepCount);
  return plugin.toPlain(entry.id, entry.defaultNormalized);
}

} // namespace

std::vector<std::string> closestNames(const std::vector<std::string> &names, const std::string &name, size_t count) {
  std::vector<std::pair<size_t, std::string>> scored;
  const size_t limit = std::max<size_t>(3, name.size() / 3);
  for (const auto &candidate : names) {
    const size_t distance = editDistance(name, candidate);
    // A prefix ("frequency" for "frequency0") counts as close too.
    const bool prefix = !name.empty() && candidate.compare(0, name.size(), name) == 0;
    if (distance <= limit || prefix) scored.emplace_back(prefix ? 0 : distance, candidate);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::string> result;
  for (size_t i = 0; i < scored.size() && i < count; ++i) result.push_back(scored[i].second);
  return result;
}

Result<ParameterSetting> resolveSetting(const Host::Plugin &plugin, const std::string &assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0)
    return Result<ParameterSetting>::failure("--set wants NAME=VALUE, not '" + assignment + "'");
  const std::string name = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);

  const Host::ParameterEntry *entry = plugin.findParameter(name);
  if (entry == nullptr) {
    std::vector<std::string> names;
    for (const auto &p : plugin.parameters()) names.push_back(p.title);
    const auto close = closestNames(names, name, 3);
    std::string message = "unknown parameter '" + name + "'";
    if (!close.empty()) {
      message += "; closest: ";
      for (size_t i = 0; i < close.size(); ++i) message += (i ? ", " : "") + close[i];
    }
    return Result<ParameterSetting>::failure(message + " (--list-params lists all)");
  }

  const Range range = plainRange(plugin, *entry);
  const std::string rangeText = "[" + formatNumber(range.low) + ", " + formatNumber(range.high) + "]";
  if (entry->stepCount > 0) {
    long long raw = 0;
    if (!parseInteger(text, raw))
      return Result<ParameterSetting>::failure("value '" + text + "' of " + name + " is not an integer");
    if (raw < 0 || raw > entry->stepCount)
      return Result<ParameterSetting>::failure("value " + text + " of " + name + " is outside its range " + rangeText);
    return ParameterSetting{entry->id, double(raw) / entry->stepCount};
  }

  double plain = 0.0;
  if (!parseDouble(text, plain))
    return Result<ParameterSetting>::failure("value '" + text + "' of " + name + " is not a number");
  // The range ends come from the scale's map, so allow its rounding.
  const double tolerance = 1e-9 * std::max({1.0, std::fabs(range.low), std::fabs(range.high)});
  if (plain < range.low - tolerance || plain > range.high + tolerance)
    return Result<ParameterSetting>::failure("value " + text + " of " + name + " is outside its range " + rangeText);
  const auto normalized = plugin.valueByString(entry->id, text);
  if (!normalized)
    return Result<ParameterSetting>::failure("the plug-in cannot convert value '" + text + "' of " + name);
  return ParameterSetting{entry->id, std::clamp(*normalized, 0.0, 1.0)};
}

std::string parameterTable(const Host::Plugin &plugin) {
  std::ostringstream out;
  char line[512];
  std::snprintf(line, sizeof(line), "%-4s %-22s %-14s %-30s %s\n", "id", "name", "default", "range", "default text");
  out << line;
  for (const auto &entry : plugin.parameters()) {
    const Range range = plainRange(plugin, entry);
    const std::string rangeText = entry.stepCount > 0
                                      ? formatNumber(range.low) + " .. " + formatNumber(range.high) + " (integer)"
                                      : formatNumber(range.low) + " .. " + formatNumber(range.high);
    std::snprintf(line, sizeof(line), "%-4u %-22s %-14s %-30s %s\n", unsigned(entry.id), entry.title.c_str(),
                  formatNumber(plainDefault(plugin, entry)).c_str(), rangeText.c_str(),
                  plugin.stringByValue(entry.id, entry.defaultNormalized).c_str());
    out << line;
  }
  return out.str();
}

} // namespace Kelmora::Render
