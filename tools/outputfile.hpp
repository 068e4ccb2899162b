#pragma once

#include "host/result.hpp"

#include <string>

namespace Kelmora::Render {

// A file written under a temporary name in the destination's folder and
// renamed into place on commit, so that a failed run leaves nothing behind
// and never a partial file under the final name.
class OutputFile {
public:
  static Host::Result<OutputFile> create(const std::string &path);
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&) = delete;
  ~OutputFile();

  int descriptor() const { return fd_; }
  // The descriptor now belongs to someone else (libsndfile closes it).
  void releaseDescriptor() { fd_ = -1; }
  const std::string &temporaryPath() const { return temporaryPath_; }

  Host::Status write(const void *data, size_t size);
  Host::Status commit();

private:
  OutputFile(std::string path, std::string temporaryPath, int fd)
      : path_(std::move(path)), temporaryPath_(std::move(temporaryPath)), fd_(fd) {}
  std::string path_;
  std::string temporaryPath_;
  int fd_ = -1;
  bool committed_ = false;
};

} // namespace Kelmora::Render
