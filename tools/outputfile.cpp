#include "outputfile.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Kelmora::Render {

using Host::Result;
using Host::Status;

namespace {

mode_t defaultFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

} // namespace

Result<OutputFile> OutputFile::create(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(path, error)) return Result<OutputFile>::failure("cannot write '" + path + "': it is a folder");
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return Result<OutputFile>::failure("cannot write '" + path + "': " + std::strerror(errno));
  fchmod(fd, defaultFileMode()); // mkstemp makes the file private
  return OutputFile(path, std::string(name.data()), fd);
}

OutputFile::OutputFile(OutputFile &&other) noexcept
    : path_(std::move(other.path_)), temporaryPath_(std::move(other.temporaryPath_)), fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true; // the moved-from object removes nothing
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temporaryPath_.c_str());
}

Status OutputFile::write(const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Status::failure("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    bytes += written;
    size -= size_t(written);
  }
  return Status::ok();
}

Status OutputFile::commit() {
  if (fd_ >= 0) {
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!closed) return Status::failure("cannot write '" + path_ + "': " + std::strerror(errno));
  }
  if (rename(temporaryPath_.c_str(), path_.c_str()) != 0)
    return Status::failure("cannot write '" + path_ + "': " + std::strerror(errno));
  committed_ = true;
  return Status::ok();
}

} // namespace Kelmora::Render
