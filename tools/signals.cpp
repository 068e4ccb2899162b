// The handlers of the terminating signals and the files they remove. Only
// async-signal-safe calls happen in a handler: unlink, write and _exit.

#include "signals.hpp"

#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace Kelmora::Render {

namespace {

struct Ending {
  int signal;
  const char *name;
};
constexpr Ending endings[] = {
  {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGPIPE, "SIGPIPE"},
  {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},
  {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
};

constexpr int exitSignalBase = 128; // a shell's status for a process ended by a signal

// A slot is in use once its path is complete; the handler reads nothing else.
struct TemporaryFile {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
std::array<TemporaryFile, 8> temporaryFiles;

const char *programName_ = "";
volatile std::sig_atomic_t progressLineOpen = 0;

sigset_t endingSignals()
{
  sigset_t set;
  sigemptyset(&set);
  for (const Ending &e : endings) sigaddset(&set, e.signal);
  return set;
}

void writeText(const char *text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

extern "C" void endOnSignal(int signal)
{
  for (const TemporaryFile &file : temporaryFiles)
    if (file.used) unlink(file.path);
  if (signal != SIGPIPE) {
    const char *name = "a signal";
    for (const Ending &e : endings)
      if (e.signal == signal) name = e.name;
    if (progressLineOpen) writeText("\n");
    writeText(programName_);
    writeText(": interrupted (");
    writeText(name);
    writeText(")\n");
  }
  _exit(exitSignalBase + signal);
}

} // namespace

void endOnSignals(const char *programName)
{
  programName_ = programName;
  struct sigaction action {};
  action.sa_handler = endOnSignal;
  action.sa_mask = endingSignals(); // a second signal waits for the first to finish
  for (const Ending &e : endings) {
    struct sigaction previous {};
    if (sigaction(e.signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(e.signal, &action, nullptr);
  }
}

SignalsHeld::SignalsHeld()
{
  const sigset_t set = endingSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool rememberTemporaryFile(const char *path)
{
  if (std::strlen(path) >= PATH_MAX) return false;
  for (TemporaryFile &file : temporaryFiles) {
    if (file.used) continue;
    std::strcpy(file.path, path);
    file.used = 1;
    return true;
  }
  return false;
}

void forgetTemporaryFile(const char *path)
{
  for (TemporaryFile &file : temporaryFiles)
    if (file.used && std::strcmp(file.path, path) == 0) file.used = 0;
}

void setProgressLineOpen(bool open) { progressLineOpen = open; }

} // namespace Kelmora::Render
