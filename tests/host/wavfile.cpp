/*
 * Gives tests two-channel float audio from sound files, captured runs of command-line programs,
 * and small folder and file helpers. A run is built as one shell line whose output goes to files
 * in a temporary folder; these are read back before the folder is removed.
 */
#include "wavfile.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

// The header fields are set before the channel check, so a mono file returns false with them
// filled in and left and right untouched.
bool readWav(const std::string &path, Audio &audio)
{
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return false;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  audio.format = info.format;
  // Samples are interleaved: 3 stereo frames need 6 floats. The read below counts frames, not
  // samples.
  std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
  const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  if (read != info.frames || info.channels != 2) return false;
  audio.left.resize(size_t(read));
  audio.right.resize(size_t(read));
  for (size_t i = 0; i < size_t(read); ++i) {
    audio.left[i] = frames[2 * i];
    audio.right[i] = frames[2 * i + 1];
  }
  return true;
}

namespace {

// Nothing can be escaped inside single quotes in a shell, so a quote in the text ends the string,
// adds an escaped quote and starts a new string: it's becomes 'it'\''s'.
std::string quote(const std::string &text)
{
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

RunResult runProgram(const std::string &program, const std::vector<std::string> &arguments,
                     const std::string &environment)
{
  const std::string folder = makeTemporaryFolder();
  const std::string out = folder + "/out.txt", err = folder + "/err.txt";
  std::string command = environment.empty() ? "" : "env " + quote(environment) + " ";
  command += quote(program);
  for (const auto &argument : arguments) command += " " + quote(argument);
  command += " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
  const int status = std::system(command.c_str());
  RunResult result;
  // A death by signal is reported the way shells do it: signal 11 gives 139.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(out);
  result.err = slurp(err);
  fs::remove_all(folder);
  return result;
}

RunResult runRender(const std::vector<std::string> &arguments, const std::string &environment)
{
  return runProgram(KELMORA_RENDER, arguments, environment);
}

std::string makeTemporaryFolder()
{
  std::string pattern = (fs::temp_directory_path() / "kelmora-test-XXXXXX").string();
  // mkdtemp writes the name over the X's, so it needs a writable buffer. An empty result means
  // failure.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

std::vector<std::string> listFolder(const std::string &path)
{
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting lets a test compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void writeFile(const std::string &path, const std::vector<unsigned char> &bytes)
{
  std::ofstream(path, std::ios::binary)
    .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> readFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
}
