#include "zarn/client/ServerLauncher.hpp"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <thread>

#include "platform/Files.hpp"
#include "platform/Utf16.hpp"
#include "zarn/client/OsProcess.hpp"
#include "zarn/client/ConsoleClosed.hpp"

namespace zarn::client {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void pollPause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

std::string ServerLaunchOutputs::debugString() const {
  std::string s = stdout_ ? "Daemon stdout:\n\n" + *stdout_ + "\n\n" : "No daemon stdout\n\n";
  s += stderr_ ? "Daemon stderr:\n\n" + *stderr_ + "\n\n" : "No daemon stderr\n\n";
  return s;
}

std::string ServerLaunchResult::ServerDied::toString() const {
  return "ProcessDied{server=" + server->toString() + ", outputs=" + outputs.toString() + "}";
}

namespace {

// processId and socketPort hold one decimal number: anything longer is not such a file (and a link to
// /dev/zero must not be read whole).
constexpr std::size_t kNumberFileLimit = 64;
// What is shown of each output file of a daemon that died while starting: its end, where the cause is.
constexpr std::size_t kDaemonOutputShown = 1 << 20;

// The whole file as UTF-8, parsed as a signed decimal integer with nothing around it.
template <typename Int>
Int readNumberFile(const fs::path& path) {
  const std::string text = platform::files::read(path, kNumberFileLimit);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Reached for an empty file and for a sign with no digits after it.
  if (i == text.size()) throw platform::NumberFormatError("For input string: \"" + text + "\"");
  // Accumulate negatively so that the smallest value fits.
  const Int limit = negative ? std::numeric_limits<Int>::min() : -std::numeric_limits<Int>::max();
  // Smallest value that can be multiplied by 10 without passing limit; the test in the loop needs
  // it so that value * 10 itself cannot overflow.
  const Int multmin = limit / 10;
  Int value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw platform::NumberFormatError("For input string: \"" + text + "\"");
    const Int digit = static_cast<Int>(c - '0');
    // For a positive 32-bit number limit is -2147483647 and multmin is -214748364. With value at
    // -214748364, a next digit 7 passes, since -2147483640 is not below -2147483640, while a digit
    // 8 fails against -2147483639, so 2147483647 is accepted and 2147483648 is rejected.
    if (value < multmin || value * 10 < limit + digit) {
      throw platform::NumberFormatError("For input string: \"" + text + "\"");
    }
    value = static_cast<Int>(value * 10 - digit);
  }
  // Negating cannot overflow, because a positive number was held to -max rather than min.
  return negative ? value : static_cast<Int>(-value);
}

fs::path absolutePath(const fs::path& p) { return p.is_absolute() ? p : fs::current_path() / p; }

// The files in which a daemon announces itself. A launcher reads them only while daemonLock is held, but a
// daemon that ended without withdrawing them (killed, say) leaves them behind, naming a port that anyone may
// listen on by now; and a daemon that has just taken the lock has not written its own yet.
constexpr const char* kProcessIdFile = "processId";
constexpr const char* kSocketPortFile = "socketPort";

// Before a daemon is started (daemonLock free, launcherLock held, so no daemon is writing them): what an
// ended daemon left goes, so that nothing but the new daemon's files can be read once it holds the lock.
void removeAnnouncement(const fs::path& daemonDir) {
  for (const char* name : {kProcessIdFile, kSocketPortFile}) {
    const fs::path file = daemonDir / name;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      try {
        platform::throwErrno(file.string());
      } catch (...) {
        throw FinalFailure{std::current_exception()};
      }
    }
  }
}

// Whether processId names the process that holds daemonLock (as its last probe found it). The daemon writes
// socketPort before processId, so once processId names the holder, socketPort is the holder's too. A lock
// that cannot name its holder (a record lock held from outside this process's namespace) takes processId as
// it is.
bool namesTheHolder(const lock::Lock& daemonLock, std::int64_t pid) {
  const std::optional<lock::Lock::Owner> owner = daemonLock.heldBy();
  return !owner || owner->pid == pid;
}

// Rethrows the current failure wrapped in one whose message is its description, so that the caller
// records it as an attempt's failure.
[[noreturn]] void rethrowWrapped() {
  // Works only inside a catch handler, as it needs a current exception. Anything that is not a
  // std::exception, StartFailure above all, passes by the handler below and leaves unwrapped;
  // fatal errors leave unwrapped too.
  try {
    throw;
  } catch (const std::exception& e) {
    if (platform::isFatal(e)) throw;
    std::throw_with_nested(std::runtime_error(platform::describe(e)));
  }
}

}  // namespace

ServerLauncher::Launched ServerLauncher::launchOrConnectToServer(const lock::Locks& locks, const fs::path& daemonDir,
                                                                 std::int32_t timeoutMillis,
                                                                 const InitServer& initServer, const OnDied& onDied,
                                                                 const LogSink& log, bool openSocket) {
  log("Acquiring the launcher lock: " + locks.launcherLock->toString());
  std::unique_ptr<lock::Locked> launcherLocked = locks.launcherLock->lock();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  try {
    Launched launched = retryWithTimeout<Launched>(
        timeoutMillis, "server launch failed", [&]() -> std::optional<Launched> {
          try {
            log("launchOrConnectToServer attempt");
            ServerLaunchResultValue r =
                ensureServerIsRunning(locks, daemonDir, initServer, timeoutMillis / 3, log, deadline);
            if (auto* died = std::get_if<ServerLaunchResult::ServerDied>(&r)) {
              onDied(*died);
              throw platform::StateError(died->toString());
            }
            std::shared_ptr<LaunchedServer> server;
            if (auto* started = std::get_if<ServerLaunchResult::Success>(&r)) {
              server = started->server;
              // It holds the lock; its port is read once it has announced itself (the check of a running
              // daemon waits for that, in the next attempt).
              const auto pid = readNumberFile<std::int64_t>(daemonDir / kProcessIdFile);
              if (!namesTheHolder(*locks.daemonLock, pid)) {
                throw platform::StateError("processId names process " + std::to_string(pid) +
                                           ", which does not hold the daemon lock");
              }
            } else {
              server = std::get<ServerLaunchResult::AlreadyRunning>(r).server;
            }
            log("Reading server port: " + absolutePath(daemonDir).string());
            const int port = readNumberFile<std::int32_t>(daemonDir / kSocketPortFile);
            log("Read server port");
            Launched l;
            if (openSocket) {
              log("Connecting: " + std::to_string(port));
              l.socket = platform::TcpSocket::connectLoopback(port);
              try {
                l.socket->requirePeerOwnedBy(::geteuid());
              } catch (const platform::ForeignPeerError&) {
                throw FinalFailure{std::current_exception()};
              }
            }
            l.launchedServer = std::move(server);
            return l;
          } catch (...) {
            rethrowWrapped();
          }
        });
    launcherLocked->release();
    return launched;
  } catch (...) {
    // A failure that no retry can mend is reported as the failure it carries.
    std::exception_ptr failure = std::current_exception();
    try {
      throw;
    } catch (const FinalFailure& carrier) {
      failure = carrier.failure;
    } catch (...) {
    }
    try {
      launcherLocked->release();
    } catch (const std::exception& releaseFailure) {
      // The failure under way is the one to report; the release failure is only noted with it.
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        std::throw_with_nested(std::runtime_error(platform::describe(e) + " (and releasing the launcher lock failed: " +
                                                  platform::describe(releaseFailure) + ")"));
      }
    }
    std::rethrow_exception(failure);
  }
}

ServerLaunchResultValue ServerLauncher::ensureServerIsRunning(const lock::Locks& locks, const fs::path& daemonDir,
                                                              const InitServer& initServer,
                                                              std::int64_t timeoutMillis, const LogSink& log,
                                                              std::optional<Clock::time_point> waitDeadline) {
  platform::files::createDirectories(daemonDir);
  lock::Lock& daemonLock = *locks.daemonLock;
  const fs::path pidFile = daemonDir / kProcessIdFile;
  // Fixed for the whole check, which may be repeated thousands of times.
  const std::string readingPidFile =
      "Trying to read the process ID of a running daemon from " + absolutePath(pidFile).string();
  log("Checking if the daemon lock is available: " + daemonLock.toString());
  return retryWithTimeout<ServerLaunchResultValue>(
      timeoutMillis, "Failed to determine server status", [&]() -> std::optional<ServerLaunchResultValue> {
        try {
          if (daemonLock.probe()) {
            log("The daemon lock is available, starting the server.");
            removeAnnouncement(daemonDir);
            std::shared_ptr<LaunchedServer> server;
            try {
              server = initServer();
            } catch (const std::exception& e) {
              if (platform::isFatal(e)) throw;
              throw FinalFailure{std::current_exception()};
            }
            log("The server has started: " + server->toString());
            log("Waiting for the server to take the daemon lock: " + daemonLock.toString());
            std::optional<ServerLaunchOutputs> died =
                waitUntilDaemonTakesTheLock(daemonLock, daemonDir, *server, waitDeadline);
            if (died) {
              log("The server " + server->toString() + " failed to start: " + died->toString());
              return ServerLaunchResult::ServerDied{server, *died};
            }
            log("The server " + server->toString() + " has taken the daemon lock: " + daemonLock.toString());
            return ServerLaunchResult::Success{server};
          }
          log("The daemon lock is not available, there is already a server running.");
          log(readingPidFile);
          std::int64_t pid;
          try {
            pid = readNumberFile<std::int64_t>(pidFile);
          } catch (const std::exception& e) {
            if (platform::isFatal(e)) throw;
            log("Read PID exception: " + platform::describe(e));
            return std::nullopt;
          }
          log("Read PID: " + std::to_string(pid));
          if (!namesTheHolder(daemonLock, pid)) {
            // An earlier daemon's: the holder of the lock has not announced itself yet.
            log("The daemon lock is held by process " + std::to_string(daemonLock.heldBy()->pid) +
                ", not by the process in processId");
            return std::nullopt;
          }
          std::shared_ptr<LaunchedServer> server;
          if (pid < 0) {
            server = std::make_shared<NoProcess>(pid);
          } else if (auto owner = daemonLock.heldBy(); owner && owner->startTicks) {
            // The probe has just found this process alive, holding the lock.
            server = OsProcess::withStartTicks(pid, *owner->startTicks);
          } else {
            server = OsProcess::find(pid);
            if (!server) throw platform::StateError("No process found for PID " + std::to_string(pid));
          }
          return ServerLaunchResult::AlreadyRunning{server};
        } catch (const std::exception& e) {
          if (platform::isFatal(e)) throw;
          return std::nullopt;  // a check that failed gives no result yet
        }
      });
}

std::optional<ServerLaunchOutputs> ServerLauncher::waitUntilDaemonTakesTheLock(lock::Lock& daemonLock,
                                                                               const fs::path& daemonDir,
                                                                               LaunchedServer& server,
                                                                               std::optional<Clock::time_point> deadline) {
  while (daemonLock.probe()) {
    // Tested before the deadline, so a server that is already dead when time runs out is reported
    // with its output and not as a time-out.
    if (auto died = checkIfLaunchFailed(daemonDir, server)) return died;
    // A daemon that lives on without ever taking its lock must not hold the launcher for ever.
    if (deadline && Clock::now() >= *deadline) {
      throw platform::StateError("The server " + server.toString() + " did not take the daemon lock in time");
    }
    pollPause();
  }
  return std::nullopt;
}

std::optional<ServerLaunchOutputs> ServerLauncher::checkIfLaunchFailed(const fs::path& daemonDir,
                                                                       LaunchedServer& server) {
  if (server.isAlive()) return std::nullopt;
  // A dead server gives a value even if it wrote nothing: both members are then empty, but the
  // optional around them is set, which is what the caller tests.
  return readOutputs(daemonDir);
}

ServerLaunchOutputs ServerLauncher::readOutputs(const fs::path& daemonDir) {
  auto readIfNonEmpty = [&](const char* name) -> std::optional<std::string> {
    const fs::path p = absolutePath(daemonDir) / name;
    std::error_code ec;
    // A missing or empty file counts as no output. ec is tested last because file_size returns the
    // largest value on an error, which the comparison with 1 would let through.
    if (!fs::exists(p, ec) || fs::file_size(p, ec) < 1 || ec) return std::nullopt;
    const platform::files::Tail tail = platform::files::readTail(p, kDaemonOutputShown);
    std::string text = platform::utf16::sanitize(tail.content);
    if (tail.skipped > 0) text = "(the first " + std::to_string(tail.skipped) + " bytes are left out)\n" + text;
    return text;
  };
  return ServerLaunchOutputs{readIfNonEmpty("stdout"), readIfNonEmpty("stderr")};
}

std::int32_t ServerLauncher::runWithConnection(platform::TcpSocket& socket, const Streams& streams,
                                               constants::InputRelay& input, bool closeConnectionAfterClientLogic,
                                               const std::function<void(OutputSink&)>& sendInitData,
                                               const std::function<void()>& runClientLogic) {
  BufferedFdSink out(socket.fd());
  sendInitData(out);
  out.flush();
  // The relay of the output is this thread's own work: a pump thread would only be waited for.
  constants::ProxyStream::Pumper pumper(socket.fd(), streams.stdoutFd, streams.stderrFd,
                                        std::make_shared<std::mutex>());
  runClientLogic();
  if (closeConnectionAfterClientLogic) socket.close();
  if (socket.fd() >= 0) {
    input.relay(socket.fd(), pumper);
  }
  return exitCode(pumper);
}

std::int32_t ServerLauncher::exitCode(const constants::ProxyStream::Pumper& pumper) {
  if (pumper.consoleClosed()) throw ConsoleClosed();
  if (!pumper.exitCodeSet()) throw std::runtime_error("Exit code not set on server exit");
  return pumper.exitCode();
}

}  // namespace zarn::client
