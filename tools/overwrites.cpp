// Comparing the files a run reads and writes by what they are, not by name.

#include "overwrites.hpp"

#include "outputfile.hpp"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Kelmora::Render {

namespace {

// An existing file by device and inode; one still to be made by its path.
struct Identity {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
};

bool sameFile(const Identity &a, const Identity &b)
{
  if (a.exists || b.exists)
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

Identity identityOf(const std::string &path)
{
  Identity identity;
  struct stat info {};
  const bool found = path == OutputFile::standardOutput ? fstat(STDOUT_FILENO, &info) == 0
                                                        : stat(path.c_str(), &info) == 0;
  if (found) {
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  const auto full = error ? absolute : std::filesystem::weakly_canonical(absolute, error);
  identity.path = error ? path : full.string();
  return identity;
}

std::string described(const RunFile &file)
{
  if (file.path == OutputFile::standardOutput) return file.naming + " (standard output)";
  return file.naming + " '" + file.path + "'";
}

} // namespace

std::string findOverwrite(const std::vector<RunFile> &reads, const std::vector<RunFile> &writes)
{
  std::vector<Identity> read;
  for (const auto &file : reads) read.push_back(identityOf(file.path));
  std::vector<Identity> written;
  for (const auto &file : writes) {
    const Identity identity = identityOf(file.path);
    for (size_t i = 0; i < reads.size(); ++i)
      if (read[i].exists && sameFile(identity, read[i]))
        return described(file) + " would overwrite " + described(reads[i]) + "; give another name";
    // A device or FIFO may take every output: only files are replaced.
    const bool replaced = !identity.exists || identity.regular;
    for (size_t i = 0; i < written.size() && replaced; ++i)
      if (sameFile(identity, written[i]))
        return described(file) + " and " + described(writes[i]) +
               " name the same file; give each its own";
    written.push_back(identity);
  }
  return {};
}

} // namespace Kelmora::Render
