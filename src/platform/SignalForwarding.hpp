#pragma once
// Passing on to a child the signals that ask the launcher to end, while the launcher waits for that child.
//
// A launcher that runs a child in its place (the foreground engine) must not end at a hang-up or a
// termination request and leave the child running without anyone to clean up after it. While a
// SignalForwarding lives, each such signal is recorded instead, and waitFor() passes it on to the child;
// the launcher then waits for the child to end as it was asked, and goes on to clean up.
//
// The signals are those whose default action ends a process, except
// - SIGINT and SIGQUIT, which a terminal sends to the child as well (the caller decides what the launcher
//   does with them), and SIGPIPE, which the launcher ignores for itself;
// - those that report a fault of the launcher's own code (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
//   SIGSYS, SIGABRT, SIGXFSZ);
// - SIGKILL, which cannot be caught;
// - any signal whose action was not the default one when the object was made: an ignored one (a launcher
//   started under nohup stays deaf to hang-ups, and so does its child), or one that a part of the process
//   handles (a profiler's timer signal, say, which is no request to end).
//
// The handlers only set a flag and write a byte to a pipe, so they are safe whatever thread they
// interrupt; every signal sent to the child is sent from waitFor(), before the child is reaped, so it can
// never reach another process that got the child's id. A signal that comes after the object was made and
// before the child exists is kept and passed on as soon as waitFor() starts.

#include <signal.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/Process.hpp"

namespace platform {

class SignalForwarding {
 public:
  // Installs the handlers; fails with an IOError when the pipe cannot be made. At most one object lives at a
  // time in a process.
  SignalForwarding();
  // Restores the actions that were in place before.
  ~SignalForwarding();
  SignalForwarding(const SignalForwarding&) = delete;
  SignalForwarding& operator=(const SignalForwarding&) = delete;

  // The first forwarded signal that came since the object was made, if any.
  std::optional<int> received() const;

  // Waits for the child to end, passing on to it every forwarded signal that came since the object was
  // made (one that comes again before it was passed on is passed on once, as the kernel merges pending
  // signals too); gives the child's status (Process::waitFor).
  int waitFor(Process& child);

 private:
  std::vector<std::pair<int, struct sigaction>> previous_;  // the signals handled here, with their old actions
};

}  // namespace platform
