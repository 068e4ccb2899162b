// Parameter automation from a keyframe file.

#include "automation.hpp"

#include "parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace Kelmora::Render {

using Host::Result;

namespace {

// A time: a number, then "s" or nothing for seconds, or "b" for beats.
bool parseTime(const std::string &text, const BeatClock &beats, double &seconds, std::string &problem) {
  char *end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  const std::string unit(end);
  if (end == text.c_str() || !std::isfinite(number) || (unit != "" && unit != "s" && unit != "b")) {
    problem = "time '" + text + "' is not seconds (\"1.5\", \"1.5s\") or beats (\"4b\")";
    return false;
  }
  if (number < 0) {
    problem = "time '" + text + "' is before the start";
    return false;
  }
  seconds = unit == "b" ? beats(number) : number;
  return true;
}

} // namespace

Result<std::vector<Keyframe>> parseAutomation(const std::string &text, const std::string &fileName,
                                               const Host::Plugin &plugin, const BeatClock &beats) {
  std::vector<Keyframe> keyframes;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string &problem) {
      return Result<std::vector<Keyframe>>::failure("automation '" + fileName + "', line " + std::to_string(number) +
                                                    ": " + problem);
    };
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string time, name, value, extra;
    if (!(fields >> time)) continue; // blank or comment
    if (!(fields >> name >> value)) return fail("wants TIME NAME VALUE, not '" + line + "'");
    if (fields >> extra) return fail("unexpected '" + extra + "' after the value");

    Keyframe keyframe;
    keyframe.line = number;
    std::string problem;
    if (!parseTime(time, beats, keyframe.seconds, problem)) return fail(problem);
    auto setting = resolveValue(plugin, name, value);
    if (!setting) return fail(setting.error());
    keyframe.parameter = plugin.findParameter(name);
    keyframe.plain = keyframe.parameter->stepCount > 0 ? setting->normalized * keyframe.parameter->stepCount
                                                       : std::strtod(value.c_str(), nullptr);
    keyframes.push_back(keyframe);
  }
  return keyframes;
}

Result<std::vector<Keyframe>> readAutomation(const std::string &path, const Host::Plugin &plugin,
                                              const BeatClock &beats) {
  std::ifstream in(path);
  if (!in) return Result<std::vector<Keyframe>>::failure("no automation file '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Result<std::vector<Keyframe>>::failure("cannot read automation file '" + path + "'");
  return parseAutomation(text.str(), path, plugin, beats);
}

void addAutomation(Song &song, const std::vector<Keyframe> &keyframes, const Host::Plugin &plugin,
                   double sampleRate) {
  // Each parameter's keyframes in time order; at one time the later line wins.
  std::map<Steinberg::Vst::ParamID, std::vector<Keyframe>> byParameter;
  for (const auto &k : keyframes) byParameter[k.parameter->id].push_back(k);

  auto point = [&](int64_t frame, const Host::ParameterEntry &entry, double plain) {
    SongEvent e;
    e.frame = frame;
    e.kind = SongEvent::Kind::parameter;
    e.parameter = entry.id;
    e.value = normalizedOf(plugin, entry, plain);
    song.events.push_back(e);
  };
  int64_t lastFrame = -1;
  for (auto &[id, list] : byParameter) {
    std::stable_sort(list.begin(), list.end(), [](const Keyframe &a, const Keyframe &b) { return a.seconds < b.seconds; });
    const Host::ParameterEntry &entry = *list.front().parameter;
    for (size_t i = 0; i < list.size(); ++i) {
      const int64_t from = std::llround(list[i].seconds * sampleRate);
      point(from, entry, list[i].plain);
      lastFrame = std::max(lastFrame, from);
      if (i + 1 == list.size() || entry.stepCount > 0) continue;
      const int64_t to = std::llround(list[i + 1].seconds * sampleRate);
      for (int64_t frame = from + automationStepFrames; frame < to; frame += automationStepFrames) {
        const double t = double(frame - from) / double(to - from);
        point(frame, entry, list[i].plain + t * (list[i + 1].plain - list[i].plain));
      }
    }
  }
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const SongEvent &a, const SongEvent &b) { return a.frame < b.frame; });
  song.endFrame = std::max(song.endFrame, lastFrame + 1);
}

} // namespace Kelmora::Render
