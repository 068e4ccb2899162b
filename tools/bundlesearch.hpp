// Which Kelmora.vst3 the renderer loads when no --plugin names one.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace Kelmora::Render {

// The places to look, in order. The renderer a build tree made loads that
// tree's bundle, and only that one: a build is tested with what it built.
// Any other copy (an installed one) looks for the bundle installed with it,
// PREFIX/lib/vst3 for PREFIX/bin, then in the user's VST 3 folder
// (~/.vst3, where the default install puts the bundle) and in the system's
// (/usr/lib/vst3, /usr/local/lib/vst3).
std::vector<std::filesystem::path> bundleCandidates(const std::filesystem::path &builtRenderer,
                                                    const std::filesystem::path &builtBundle);

// The first candidate that holds the module library, or none.
std::optional<std::filesystem::path>
firstBundle(const std::vector<std::filesystem::path> &candidates);

} // namespace Kelmora::Render
