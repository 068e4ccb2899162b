#pragma once

#include "song.hpp"

#include "host/plugin.hpp"

#include <functional>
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

using BeatClock = std::function<double(double beat)>;

// Reads "TIME NAME VALUE" lines: TIME in seconds ("1.5" or "1.5s") or in
// beats of the song's tempo map ("4b"), NAME a parameter, VALUE as --set
// takes it. '#' starts a comment. Every error names its line.
Host::Result<std::vector<Keyframe>> parseAutomation(const std::string &text, const std::string &fileName,
                                                     const Host::Plugin &plugin, const BeatClock &beats);
Host::Result<std::vector<Keyframe>> readAutomation(const std::string &path, const Host::Plugin &plugin,
                                                    const BeatClock &beats);

// Adds the keyframes to the song as the parameter changes a host sends,
// keeping the song in frame order; the song lasts at least to the last one.
void addAutomation(Song &song, const std::vector<Keyframe> &keyframes, const Host::Plugin &plugin,
                   double sampleRate);

} // namespace Kelmora::Render
