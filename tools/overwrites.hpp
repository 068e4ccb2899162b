// No file a run writes is a file it reads, nor one it writes twice.
#pragma once

#include <string>
#include <vector>

namespace Kelmora::Render {

// A file of the run, with what names it to the user: the option ("-o",
// "--preset") or a description ("the MIDI file"). "-" is standard output.
struct RunFile {
  std::string naming;
  std::string path;
};

// The first written file that is a read one (the same device and inode,
// through links too) or that another written one names already, as a message
// naming both; empty when there is none. Checked before anything is written.
std::string findOverwrite(const std::vector<RunFile> &reads, const std::vector<RunFile> &writes);

} // namespace Kelmora::Render
