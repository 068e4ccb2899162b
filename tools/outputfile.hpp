// The renderer's output file, written safely under a temporary name.
#pragma once

#include "host/result.hpp"

#include <string>

namespace Kelmora::Render {

// Where the output goes. A regular file (or a new path) is written under a
// temporary name in its folder and renamed into place on commit, so that a
// failed run leaves nothing behind and never a partial file under the final
// name; a symbolic link keeps pointing at the file it names, which is
// replaced. A device, FIFO or socket is written directly, as is standard
// output ("-").
class OutputFile {
public:
  static constexpr const char *standardOutput = "-";

  static Host::Result<OutputFile> create(const std::string &path);
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&) = delete;
  ~OutputFile();

  int descriptor() const { return fd_; }
  // The descriptor now belongs to someone else (libsndfile closes it).
  void releaseDescriptor() { fd_ = -1; }
  // False for pipes and FIFOs, which cannot go back to finish a header.
  bool seekable() const;
  bool isStandardOutput() const { return path_ == standardOutput; }
  const std::string &path() const { return path_; }

  Host::Status write(const void *data, size_t size);
  Host::Status commit();

private:
  OutputFile(std::string path, std::string target, std::string temporaryPath, int fd)
    : path_(std::move(path)),
      target_(std::move(target)),
      temporaryPath_(std::move(temporaryPath)),
      fd_(fd)
  {
  }
  std::string path_;          // as given
  std::string target_;        // the file that is replaced
  std::string temporaryPath_; // empty when written directly
  int fd_ = -1;
  bool committed_ = false;
};

} // namespace Kelmora::Render
