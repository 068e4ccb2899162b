/*
 * Turns the text of a preset source into a processor state block. Parsing starts from a freshly
 * built parameter table, looks parameter keys up by the titles that table registers, and writes
 * each raw value into the table through the id found there. The table is encoded only after the
 * whole text has passed and the three required keys were seen, so an error yields a message and no
 * state.
 */
#include "presetsource.hpp"

#include "parameters.hpp"

#include "parameter.hpp"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Kelmora::Render {

using Host::Result;
using Steinberg::Synth::GlobalParameter;

namespace {

constexpr double maxTailSeconds = 60.0;

// A parameter of the table as the host knows it.
struct NamedParameter {
  uint32_t id = 0;
  bool integer = false;
};

// The table registers its parameters in a throwaway container, whose titles become the keys.
// Titles are UTF-16, narrowed one unit at a time, which is exact for ASCII only. Of two equal
// titles the later one stays.
std::map<std::string, NamedParameter> parametersByName(GlobalParameter &table)
{
  Steinberg::Vst::ParameterContainer container;
  table.addParameter(container);
  std::map<std::string, NamedParameter> byName;
  for (Steinberg::int32 i = 0; i < container.getParameterCount(); ++i) {
    const Steinberg::Vst::ParameterInfo &info = container.getParameterByIndex(i)->getInfo();
    std::string name;
    for (const Steinberg::char16 *c = info.title; *c != 0; ++c) name += char(*c);
    byName[name] = {info.id, info.stepCount > 0};
  }
  return byName;
}

// The bytes are copied out because the stream goes, with its buffer, when the owning pointer does.
std::vector<char> encoded(GlobalParameter &table)
{
  auto stream = Steinberg::owned(new Steinberg::MemoryStream);
  table.getState(stream);
  const char *data = stream->getData();
  return std::vector<char>(data, data + stream->getSize());
}

// The whole text must be one finite number: "12x" leaves a character over, "1e999" sets errno, and
// "inf" fails isfinite. out is written even when the result is false.
bool parseNumber(const std::string &text, double &out)
{
  char *end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && errno == 0 && end == text.c_str() + text.size() && std::isfinite(out);
}

std::string trimmed(const std::string &text)
{
  // The carriage return counts as blank so that lines ending in CRLF parse like the others.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string unknownKey(const std::map<std::string, NamedParameter> &parameters,
                       const std::string &key)
{
  std::vector<std::string> names{"sound", "phrase", "tail"};
  for (const auto &entry : parameters) names.push_back(entry.first);
  std::string message = "unknown key '" + key + "'";
  const auto close = closestNames(names, key, 3);
  for (size_t i = 0; i < close.size(); ++i) message += (i ? ", " : "; closest: ") + close[i];
  return message;
}

// Sets one parameter to its raw value; an empty result means done.
std::string setRaw(GlobalParameter &table, const NamedParameter &parameter, const std::string &name,
                   const std::string &text)
{
  double value = 0.0;
  if (!parseNumber(text, value)) return "value '" + text + "' of " + name + " is not a number";
  // The id indexes the table's values directly, so it must come from this same table.
  auto &entry = *table.value[parameter.id];
  if (parameter.integer) {
    // Checked before the cast below, since converting a double outside the range of uint32_t is
    // undefined.
    if (value != std::floor(value) || value < 0.0 || value > double(UINT32_MAX))
      return "value " + text + " of " + name + " is not a stored integer";
    entry.setFromInt(uint32_t(value));
    if (double(entry.getInt()) != value)
      return "value " + text + " of " + name + " is above its largest, " +
             std::to_string(entry.getInt());
    return "";
  }
  entry.setFromFloat(value);
  // The comparison is exact: a value that the entry changed at all is refused, and the caller then
  // drops the table.
  if (entry.getFloat() != value)
    return "value " + text + " of " + name + " is outside its range (the nearest is " +
           plainNumber(entry.getFloat()) + ")";
  return "";
}

} // namespace

Result<PresetSource> parsePresetSource(const std::string &text)
{
  GlobalParameter table;
  const auto parameters = parametersByName(table);
  PresetSource source;
  std::set<std::string> seen;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string &message) {
      return Result<PresetSource>::failure("line " + std::to_string(number) + ": " + message);
    };
    // Everything from '#' on goes, in a sound line too. "tail  2.5 # long" becomes "tail  2.5",
    // which splits at index 4 into "tail" and "2.5".
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const size_t gap = line.find_first_of(" \t");
    const std::string key = line.substr(0, gap);
    const std::string value = gap == std::string::npos ? "" : trimmed(line.substr(gap));
    if (value.empty()) return fail("'" + key + "' has no value");
    if (!seen.insert(key).second) return fail("'" + key + "' is given twice");

    if (key == "sound") {
      source.sound = value;
    } else if (key == "phrase") {
      source.phrase = value;
    } else if (key == "tail") {
      if (!parseNumber(value, source.tailSeconds) || source.tailSeconds <= 0.0 ||
          source.tailSeconds > maxTailSeconds)
        return fail("tail wants seconds above 0, at most 60, not '" + value + "'");
    } else if (auto parameter = parameters.find(key); parameter != parameters.end()) {
      if (std::string problem = setRaw(table, parameter->second, key, value); !problem.empty())
        return fail(problem);
    } else {
      return fail(unknownKey(parameters, key));
    }
  }
  for (const char *required : {"sound", "phrase", "tail"})
    if (!seen.count(required))
      return Result<PresetSource>::failure(std::string("no '") + required + "' line");
  source.state = encoded(table);
  return source;
}

Result<PresetSource> readPresetSource(const std::string &path)
{
  std::ifstream in(path);
  if (!in) return Result<PresetSource>::failure("cannot open preset source '" + path + "'");
  std::ostringstream text;
  // An empty file inserts nothing and leaves the text empty; the parser then reports the missing
  // sound line.
  text << in.rdbuf();
  auto source = parsePresetSource(text.str());
  if (!source) return Result<PresetSource>::failure(path + ": " + source.error());
  return source;
}

} // namespace Kelmora::Render
