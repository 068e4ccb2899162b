// Ending on a signal: the renderer's temporary files removed, whatever it was
// doing, and the exit status a shell gives a process a signal ended.
#pragma once

#include <csignal>

namespace Kelmora::Render {

// The terminating signals a process can catch: HUP, INT, QUIT, PIPE, ALRM,
// TERM, USR1, USR2, XCPU, XFSZ, VTALRM and PROF. From now on each of them
// removes the temporary files named to rememberTemporaryFile and exits with
// 128 + the signal, at once, even from a blocked read, write or open. Every
// signal but PIPE writes "PROGRAM: interrupted (SIGNAME)" first; a closed
// pipe ends quietly, as it ends the tools a pipeline is made of. Signals
// ignored when the program started (nohup, a background job of a script)
// stay ignored.
void endOnSignals(const char *programName);

// The signals above wait while one of these lives, so that a file is never
// half created or half renamed when they strike.
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld &) = delete;
  SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
  sigset_t previous_;
};

// A temporary file the signals remove, until it is forgotten; call both
// while SignalsHeld. False when the path is too long or eight are already
// remembered (no run has more than three).
bool rememberTemporaryFile(const char *path);
void forgetTemporaryFile(const char *path);

// A progress line is on the terminal: a signal's message starts a new line.
void setProgressLineOpen(bool open);

} // namespace Kelmora::Render
