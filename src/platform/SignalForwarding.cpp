#include "platform/SignalForwarding.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/Errors.hpp"

namespace platform {

namespace {

// What the handlers touch: lock-free atomics and a write(2), all safe in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<bool> pendingSignals[NSIG];
std::atomic<int> firstSignal{0};
std::atomic<int> wakeUpFd{-1};

void onSignal(int signal) {
  const int saved = errno;
  if (signal != SIGCHLD) {
    pendingSignals[signal].store(true);
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
  }
  const char byte = 0;
  [[maybe_unused]] ssize_t n = ::write(wakeUpFd.load(), &byte, 1);  // a full pipe wakes the wait already
  errno = saved;
}

// The read end of the pipe that wakes waitFor(): made once and kept for the life of the process, so that a
// handler that runs late never writes to a descriptor that was closed and given to another file.
int wakeUpReadFd() {
  static const int readFd = [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throwErrno("pipe");
    wakeUpFd.store(fds[1]);
    return fds[0];
  }();
  return readFd;
}

void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

std::vector<int> forwardedSignals() {
  std::vector<int> signals{SIGHUP, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

}  // namespace

SignalForwarding::SignalForwarding() {
  drain(wakeUpReadFd());
  for (auto& pending : pendingSignals) pending.store(false);
  firstSignal.store(0);

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the other threads' interrupted system calls go on
  for (int signal : forwardedSignals()) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;  // ignored, or handled already
    if (::sigaction(signal, &action, &old) == 0) previous_.emplace_back(signal, old);
  }
  // The end of the child wakes the wait too. (A handler, unlike an ignored SIGCHLD, also keeps the child
  // to be waited for.)
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  struct sigaction old {};
  if (::sigaction(SIGCHLD, &action, &old) == 0) previous_.emplace_back(SIGCHLD, old);
}

SignalForwarding::~SignalForwarding() {
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) ::sigaction(it->first, &it->second, nullptr);
}

std::optional<int> SignalForwarding::received() const {
  const int signal = firstSignal.load();
  return signal ? std::optional<int>(signal) : std::nullopt;
}

int SignalForwarding::waitFor(Process& child) {
  const int wakeUp = wakeUpReadFd();
  while (true) {
    // The child is not reaped before the next line: its id is still its own.
    for (const auto& [signal, old] : previous_) {
      if (signal != SIGCHLD && pendingSignals[signal].exchange(false)) ::kill(child.pid(), signal);
    }
    if (!child.isAlive()) return child.waitFor();
    // A signal that came after the checks above has written to the pipe: the poll returns at once.
    pollfd p{wakeUp, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return child.waitFor();  // cannot wait for both: the child alone
    drain(wakeUp);
  }
}

}  // namespace platform
