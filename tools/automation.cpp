// Parameter automation from a keyframe file.

#include "automation.hpp"

#include "inputfile.hpp"
#include "parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace Kelmora::Render {

using Host::Result;
using Steinberg::Vst::ParamID;

namespace {

// To the millisecond, without trailing zeros: "11.5 s", "2e+14 s".
std::string secondsText(double seconds)
{
  char text[32];
  // Fixed notation of a very large double runs to hundreds of digits; below this limit the text
  // fits the buffer.
  if (seconds >= 1e9) {
    std::snprintf(text, sizeof(text), "%.4g s", seconds);
    return text;
  }
  std::snprintf(text, sizeof(text), "%.3f", seconds);
  std::string number(text);
  // The decimal point stops the trimming, so zeros before it survive: "100.000" becomes "100." and
  // then "100".
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number + " s";
}

// A time: a number, then "s" or nothing for seconds, or "b" for beats.
bool parseTime(const std::string &text, const BeatClock &beats, double &seconds,
               std::string &problem)
{
  char *end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  const std::string unit(end);
  // An unmoved end means that no number was read. The finite test refuses "inf" and "nan", which
  // strtod accepts, and overflow such as "1e999".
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

// The time in seconds is added because the text may be in beats; it is left out when the
// conversion gave no finite number.
std::string pastTheEnd(const std::string &time, double seconds, double endSeconds)
{
  const std::string when = std::isfinite(seconds) ? " (" + secondsText(seconds) + ")" : "";
  return "time '" + time + "'" + when + " is past the end of the render at " +
         secondsText(endSeconds) + "; a longer --tail or a --length reaches it";
}

} // namespace

Result<std::vector<Keyframe>> parseAutomation(const std::string &text, const std::string &fileName,
                                              const Host::Plugin &plugin, const BeatClock &beats,
                                              double endSeconds)
{
  std::vector<Keyframe> keyframes;
  std::map<ParamID, size_t> latest; // each parameter's last keyframe so far
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string &problem) {
      return Result<std::vector<Keyframe>>::failure("automation '" + fileName + "', line " +
                                                    std::to_string(number) + ": " + problem);
    };
    // Without a '#', find gives npos and substr keeps the whole line.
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
    // Written as a negation so that a NaN from the beat clock is refused too; a plain "greater
    // than" would let it through.
    if (!(keyframe.seconds <= endSeconds))
      return fail(pastTheEnd(time, keyframe.seconds, endSeconds));
    auto setting = resolveValue(plugin, name, value);
    if (!setting) return fail(setting.error());
    // The lookup relies on resolveValue having accepted the same name just above.
    keyframe.parameter = plugin.findParameter(name);
    // A stepped parameter's plain value is its step number: normalized 0.5 with a stepCount of 4
    // gives 2. A continuous one takes the number as written.
    keyframe.plain = keyframe.parameter->stepCount > 0
                       ? setting->normalized * keyframe.parameter->stepCount
                       : std::strtod(value.c_str(), nullptr);

    const auto previous = latest.find(setting->id);
    // Only an earlier time is refused. Two keyframes at the same time are allowed and make a jump.
    if (previous != latest.end() && keyframe.seconds < keyframes[previous->second].seconds) {
      const Keyframe &before = keyframes[previous->second];
      return fail("time '" + time + "' comes before line " + std::to_string(before.line) + "'s " +
                  name + " at " + secondsText(before.seconds) +
                  "; give each parameter's keyframes in time order");
    }
    // An index, not a pointer, because push_back may move the keyframes.
    latest[setting->id] = keyframes.size();
    keyframes.push_back(keyframe);
  }
  return keyframes;
}

Result<std::vector<Keyframe>> readAutomation(const std::string &path, const Host::Plugin &plugin,
                                             const BeatClock &beats, double endSeconds)
{
  auto bytes = readInputFile(path, "automation file", maxAutomationBytes);
  if (!bytes) return bytes.status();
  return parseAutomation(std::string(bytes->begin(), bytes->end()), path, plugin, beats,
                         endSeconds);
}

// Sorts the keyframes into one lane per parameter; the map's order gives the lanes their id order.
// The plug-in and its parameter entries are held by pointer and must outlive this object.
AutomationPoints::AutomationPoints(const std::vector<Keyframe> &keyframes,
                                   const Host::Plugin &plugin, double sampleRate)
  : plugin_(&plugin)
{
  std::map<ParamID, Lane> byParameter;
  for (const auto &k : keyframes) {
    Lane &lane = byParameter[k.parameter->id];
    lane.entry = k.parameter;
    // Rounds to the nearest frame, so two different times may share one: at 48000 Hz, 1 s and
    // 1.00001 s both give 48000.
    lane.knots.push_back({std::llround(k.seconds * sampleRate), k.plain});
  }
  for (auto &[id, lane] : byParameter) {
    // Stability keeps knots of one frame in file order, so that the later line is sent last.
    std::stable_sort(lane.knots.begin(), lane.knots.end(),
                     [](const Knot &a, const Knot &b) { return a.frame < b.frame; });
    ids_.push_back(id);
    lanes_.push_back(std::move(lane));
  }
}

// With a knot at frame 1000, step 2 is due at 1128. A lane that has used up its knots reports
// noFrame, the largest value, and so drops out of the minimum in nextFrame.
int64_t AutomationPoints::nextFrameOf(const Lane &lane)
{
  if (lane.knot == lane.knots.size()) return noFrame;
  return lane.knots[lane.knot].frame + lane.step * automationStepFrames;
}

int64_t AutomationPoints::nextFrame() const
{
  int64_t next = noFrame;
  for (const Lane &lane : lanes_) next = std::min(next, nextFrameOf(lane));
  return next;
}

// Step 0 returns before the next knot is touched, as the last knot has none. A later step occurs
// only when advance found a next knot at a higher frame, so the division is never by zero. From
// frame 1000 at 0 to frame 1256 at 1, step 1 gives 64 / 256 = 0.25.
double AutomationPoints::plainAtNext(const Lane &lane) const
{
  const Knot &from = lane.knots[lane.knot];
  if (lane.step == 0) return from.plain;
  const Knot &to = lane.knots[lane.knot + 1];
  const int64_t frame = from.frame + lane.step * automationStepFrames;
  const double t = double(frame - from.frame) / double(to.frame - from.frame);
  return from.plain + t * (to.plain - from.plain);
}

// Steps run from a knot to the next one of a continuous parameter; a
// whole-number parameter or switch goes from knot to knot.
void AutomationPoints::advance(Lane &lane)
{
  ++lane.step;
  const bool lastKnot = lane.knot + 1 == lane.knots.size();
  // Knots at 0 and 150 give points at 0, 64 and 128; the next would be 192, so the lane moves on
  // to 150. A step landing exactly on the next knot is dropped as well, so that frame gets the
  // knot's own value once.
  if (lane.entry->stepCount > 0 || lastKnot ||
      lane.knots[lane.knot].frame + lane.step * automationStepFrames >=
        lane.knots[lane.knot + 1].frame) {
    ++lane.knot;
    lane.step = 0;
  }
}

// Frame must be below noFrame, since a finished lane reports that value and the loop would run on
// past its knots.
void AutomationPoints::takeUpTo(int64_t frame, Host::ParameterChanges &changes)
{
  for (Lane &lane : lanes_) {
    while (nextFrameOf(lane) <= frame) {
      // The value belongs to the point nextFrameOf reported, so it is read before advance moves
      // the lane.
      changes.add(lane.entry->id, 0, normalizedOf(*plugin_, *lane.entry, plainAtNext(lane)));
      advance(lane);
    }
  }
}

} // namespace Kelmora::Render
