// How far apart two names are, for the "closest" suggestions the renderer
// gives for a name it does not know.
#pragma once

#include <cstddef>
#include <string>

namespace Kelmora::Render {

// Letters to insert, delete or change to turn one into the other, upper and
// lower case counting as the same letter.
size_t editDistance(const std::string &a, const std::string &b);

} // namespace Kelmora::Render
