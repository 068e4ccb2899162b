// Reading an input file without blocking on what is not a file.

#include "inputfile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kelmora::Render {

using Host::Result;

namespace {

using Bytes = std::vector<uint8_t>;

const char *kindOf(mode_t mode)
{
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor()
  {
    if (fd >= 0) close(fd);
  }
};

} // namespace

Result<Bytes> readInputFile(const std::string &path, const std::string &what, size_t maxBytes)
{
  const std::string named = what + " '" + path + "'";
  // Without O_NONBLOCK, opening a FIFO waits for a writer, however long.
  Descriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return Result<Bytes>::failure("no " + named);
    return Result<Bytes>::failure("cannot open " + named + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0)
    return Result<Bytes>::failure("cannot read " + named + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return Result<Bytes>::failure(named + " is " + kindOf(info.st_mode) + ", not a file");
  if (uint64_t(info.st_size) > maxBytes)
    return Result<Bytes>::failure(named + " has " + std::to_string(info.st_size) +
                                  " bytes, more than the limit of " + std::to_string(maxBytes));

  Bytes bytes;
  try {
    bytes.resize(size_t(info.st_size));
  } catch (const std::bad_alloc &) {
    return Result<Bytes>::failure(named + " is too large to read");
  }
  // The size read is the size found: a file that grows meanwhile is read as
  // it was, one that shrinks is an error.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(file.fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return Result<Bytes>::failure("cannot read " + named + ": " + std::strerror(errno));
    if (got == 0)
      return Result<Bytes>::failure("cannot read " + named + ": it shrank while being read");
    done += size_t(got);
  }
  return bytes;
}

} // namespace Kelmora::Render
