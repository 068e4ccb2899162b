// The renderer's output destinations: replaced files, devices, pipes.

#include "outputfile.hpp"

#include "signals.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Kelmora::Render {

using Host::Result;
using Host::Status;
namespace fs = std::filesystem;

namespace {

// Symbolic links within links beyond this are taken as a loop.
constexpr int maxLinkDepth = 40;

// The mask can only be read by setting it, so it is set to 0 and put straight back. With a mask of
// 022 the result is 0644, what a plain open with mode 0666 would have given.
mode_t defaultFileMode()
{
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

Result<OutputFile> cannotWrite(const std::string &path, const std::string &reason)
{
  return Result<OutputFile>::failure("cannot write '" + path + "': " + reason);
}

// The path a chain of symbolic links ends at, which may not exist yet.
Result<fs::path> followLinks(const std::string &path)
{
  fs::path current(path);
  for (int depth = 0; depth < maxLinkDepth; ++depth) {
    std::error_code error;
    // A path that does not exist has no link status either, so it is returned as it stands and a
    // new file can still be made there.
    if (!fs::is_symlink(fs::symlink_status(current, error))) return current;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return Result<fs::path>::failure(error.message());
    // A relative link counts from the folder that holds it, not from the working directory:
    // "/a/out.wav" linking to "../b/x.wav" becomes "/a/../b/x.wav".
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return Result<fs::path>::failure(std::strerror(ELOOP));
}

} // namespace

Result<OutputFile> OutputFile::create(const std::string &path)
{
  if (path == standardOutput) {
    const int fd = dup(STDOUT_FILENO); // libsndfile closes what it is given
    if (fd < 0) return cannotWrite(path, std::strerror(errno));
    // The empty temporary path marks a direct output: commit and the destructor then close the
    // descriptor and neither rename nor remove anything.
    return OutputFile(path, path, "", fd);
  }

  // Zeroed, so that for a path that does not exist yet S_ISREG is false further down and the new
  // file gets the default mode.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return cannotWrite(path, "it is a folder");
    // A device, FIFO or socket is never replaced, only written to.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return cannotWrite(path, std::strerror(errno));
    return OutputFile(path, path, "", fd);
  }

  // The rename must land on the file a link names; renaming onto the link itself would replace the
  // link.
  auto target = followLinks(path);
  if (!target) return cannotWrite(path, target.error());
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // "out/song.wav" the pattern is "out/.song.wav.tmp-XXXXXX".
  std::string pattern = (folder / ("." + target->filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // A signal removes the file from the moment it exists.
  SignalsHeld held;
  const int fd = mkstemp(name.data());
  if (fd < 0) return cannotWrite(path, std::strerror(errno));
  if (!rememberTemporaryFile(name.data())) {
    // No OutputFile owns the descriptor and the name yet, so no destructor would clean them up on
    // this way out.
    close(fd);
    unlink(name.data());
    return cannotWrite(path, "too many temporary files at once");
  }
  // mkstemp makes the file private; a replaced file keeps its permissions.
  fchmod(fd, S_ISREG(existing.st_mode) ? existing.st_mode & 07777 : defaultFileMode());
  return OutputFile(path, target->string(), std::string(name.data()), fd);
}

OutputFile::OutputFile(OutputFile &&other) noexcept
  : path_(std::move(other.path_)),
    target_(std::move(other.target_)),
    temporaryPath_(std::move(other.temporaryPath_)),
    fd_(other.fd_),
    committed_(other.committed_)
{
  // Moving leaves an int as it was; without this both destructors would close the same descriptor
  // number.
  other.fd_ = -1;
  other.committed_ = true; // the moved-from object removes nothing
}

OutputFile::~OutputFile()
{
  // Closed here only when neither commit nor releaseDescriptor has already given the descriptor
  // up.
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporaryPath_.empty()) {
    SignalsHeld held;
    unlink(temporaryPath_.c_str());
    forgetTemporaryFile(temporaryPath_.c_str());
  }
}

// Seeking by 0 from the current position moves nothing and fails on a pipe. The answer is also
// false once the descriptor is released or closed.
bool OutputFile::seekable() const { return fd_ >= 0 && lseek(fd_, 0, SEEK_CUR) >= 0; }

Status OutputFile::write(const void *data, size_t size)
{
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped until size
    // reaches 0.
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

// Closing comes before renaming, so an error reported only at close keeps the old file in place.
// After releaseDescriptor there is nothing to close here, and the new owner must have finished
// writing before this is called. On any failure committed_ stays false and the destructor removes
// the temporary file.
Status OutputFile::commit()
{
  if (fd_ >= 0) {
    const bool closed = close(fd_) == 0;
    // Cleared even when close failed, so that the destructor does not close the number a second
    // time.
    fd_ = -1;
    if (!closed) return Status::failure("cannot write '" + path_ + "': " + std::strerror(errno));
  }
  if (!temporaryPath_.empty()) {
    SignalsHeld held;
    if (rename(temporaryPath_.c_str(), target_.c_str()) != 0)
      return Status::failure("cannot write '" + path_ + "': " + std::strerror(errno));
    forgetTemporaryFile(temporaryPath_.c_str());
  }
  committed_ = true;
  return Status::ok();
}

} // namespace Kelmora::Render
