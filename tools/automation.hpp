// Parameter automation from a keyframe file, and the points it gives as the
// render reaches them.
#pragma once

#include "host/parameterchanges.hpp"
#include "host/plugin.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Kelmora::Render {

// One line of an automation file: at this time the parameter has this value,
// in the parameter's own unit.
struct Keyframe {
  double seconds = 0.0;
  const Host::ParameterEntry *parameter = nullptr;
  double plain = 0.0;
  int line = 0;
};

// Continuous parameters move in a straight line from one keyframe to the
// next, as a point every this many frames; whole-number parameters and
// switches change at their keyframes only.
constexpr int64_t automationStepFrames = 64;

// A line is a few dozen bytes: this is hundreds of thousands of keyframes.
constexpr size_t maxAutomationBytes = size_t(16) << 20;

using BeatClock = std::function<double(double beat)>;

// Reads "TIME NAME VALUE" lines: TIME in seconds ("1.5" or "1.5s") or in
// beats of the song's tempo map ("4b"), NAME a parameter, VALUE as --set
// takes it. '#' starts a comment. Each parameter's keyframes come in time
// order, none after endSeconds, where the render ends. Every error names its
// line.
Host::Result<std::vector<Keyframe>> parseAutomation(const std::string &text,
                                                    const std::string &fileName,
                                                    const Host::Plugin &plugin,
                                                    const BeatClock &beats, double endSeconds);
// The same from a regular file of at most maxAutomationBytes.
Host::Result<std::vector<Keyframe>> readAutomation(const std::string &path,
                                                   const Host::Plugin &plugin,
                                                   const BeatClock &beats, double endSeconds);

// The parameter changes the keyframes give, as a host sends them: made as
// the render reaches them rather than all before it starts, since an hour
// of a sweep is millions of points. Parameters take their turns in id
// order; of points at one frame for one parameter, the later line wins.
class AutomationPoints {
public:
  static constexpr int64_t noFrame = std::numeric_limits<int64_t>::max();

  AutomationPoints() = default;
  AutomationPoints(const std::vector<Keyframe> &keyframes, const Host::Plugin &plugin,
                   double sampleRate);

  const std::vector<Steinberg::Vst::ParamID> &parameters() const { return ids_; }
  // The frame of the next point, or noFrame once every point is taken.
  int64_t nextFrame() const;
  // Adds every point up to frame, at offset 0 of the block that starts there.
  void takeUpTo(int64_t frame, Host::ParameterChanges &changes);

private:
  struct Knot {
    int64_t frame;
    double plain;
  };
  // One parameter's keyframes and how far its points have been taken: the
  // knot, and the step of automationStepFrames after it (0: the knot itself).
  struct Lane {
    const Host::ParameterEntry *entry;
    std::vector<Knot> knots;
    size_t knot = 0;
    int64_t step = 0;
  };
  static int64_t nextFrameOf(const Lane &lane);
  double plainAtNext(const Lane &lane) const;
  static void advance(Lane &lane);

  const Host::Plugin *plugin_ = nullptr;
  std::vector<Lane> lanes_; // in id order
  std::vector<Steinberg::Vst::ParamID> ids_;
};

} // namespace Kelmora::Render
