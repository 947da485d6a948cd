#pragma once
// Launch-or-connect for a daemon folder: the retry routine with its nested budgets, the daemon's start and
// the wait until it holds its lock, the connection, and the pumps that relay the console.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/Errors.hpp"
#include "platform/Socket.hpp"
#include "zarn/client/ClientUtil.hpp"
#include "zarn/client/LaunchedServer.hpp"
#include "zarn/client/ZarnServerLauncher.hpp"
#include "zarn/client/lock/Lock.hpp"
#include "zarn/constants/InputRelay.hpp"

namespace zarn::client {

// What a daemon that died while starting left in its output files.
struct ServerLaunchOutputs {
  std::optional<std::string> stdout_;
  std::optional<std::string> stderr_;

  std::string debugString() const;
  std::string toString() const { return "ServerLaunchOutputs{" + debugString() + "}"; }
  bool operator==(const ServerLaunchOutputs&) const = default;
};

struct ServerLaunchResult {
  struct Success {
    std::shared_ptr<LaunchedServer> server;
  };
  struct AlreadyRunning {
    std::shared_ptr<LaunchedServer> server;
  };
  struct ServerDied {
    std::shared_ptr<LaunchedServer> server;
    ServerLaunchOutputs outputs;
    std::string toString() const;
  };
  using Value = std::variant<Success, AlreadyRunning, ServerDied>;
};

using ServerLaunchResultValue = ServerLaunchResult::Value;

struct ServerLauncher {
  // Result of launch-or-connect. Closing it closes the socket, ignoring failures.
  struct Launched {
    std::optional<platform::TcpSocket> socket;
    std::shared_ptr<LaunchedServer> launchedServer;
    void close() noexcept {
      if (socket) socket->close();
    }
  };

  using InitServer = std::function<std::shared_ptr<LaunchedServer>()>;
  using OnDied = std::function<void(const ServerLaunchResult::ServerDied&)>;

  static constexpr std::int32_t clientRunTimeoutMillis = 10000;

  // Holding launcherLock, makes sure a daemon runs (ensureServerIsRunning, retried within timeoutMillis) and
  // reads the port it announced in socketPort once its processId names the holder of daemonLock. With
  // openSocket, connects to that port and keeps the connection only when the socket at the other end is the
  // user's (TcpSocket::requirePeerOwnedBy): nothing has been sent on it yet. Another user's socket fails at
  // once with ForeignPeerError; the failure a FinalFailure carries is rethrown as it is.
  static Launched launchOrConnectToServer(const lock::Locks& locks, const std::filesystem::path& daemonDir,
                                          std::int32_t timeoutMillis, const InitServer& initServer,
                                          const OnDied& onDied, const LogSink& log, bool openSocket);

  // Success once a daemon started here holds daemonLock (the processId and socketPort of an ended one are
  // removed before it starts), AlreadyRunning once processId names the holder of daemonLock, ServerDied for a
  // daemon that ended while starting. waitDeadline bounds the wait for a freshly started daemon to take its
  // lock (none: no bound).
  static ServerLaunchResultValue ensureServerIsRunning(
      const lock::Locks& locks, const std::filesystem::path& daemonDir, const InitServer& initServer,
      std::int64_t timeoutMillis, const LogSink& log,
      std::optional<std::chrono::steady_clock::time_point> waitDeadline = std::nullopt);

  // Runs attempts until one gives a value or the budget (tested only before an attempt) is used up; an
  // attempt that failed or gave nothing is retried after 1 ms (a pass costs file reads and /proc lookups:
  // repeated without a pause they would spin a core for the whole budget). The time-out failure reads
  // message + " (timeout was " + timeoutMillis + "ms)", with the last attempt's failure as its cause.
  // A FinalFailure is no attempt's failure: it passes through at once.
  template <typename T>
  static T retryWithTimeout(std::int64_t timeoutMillis, const std::string& message,
                            const std::function<std::optional<T>()>& attempt);

  static std::optional<ServerLaunchOutputs> waitUntilDaemonTakesTheLock(
      lock::Lock& daemonLock, const std::filesystem::path& daemonDir, LaunchedServer& server,
      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  static std::optional<ServerLaunchOutputs> checkIfLaunchFailed(const std::filesystem::path& daemonDir,
                                                                LaunchedServer& server);
  static ServerLaunchOutputs readOutputs(const std::filesystem::path& daemonDir);

  // Sends the initialisation message, runs the client logic, then relays the console on this thread until
  // the daemon's end frame (or the end of its stream) and gives the exit code: the end frame's, or
  // ConsoleClosed when the console's reader went away, or the failure "Exit code not set on server exit".
  // Standard input reaches the connection through the launcher's one input relay (streams.stdinFd is the
  // relay's).
  static std::int32_t runWithConnection(platform::TcpSocket& socket, const Streams& streams,
                                        constants::InputRelay& input, bool closeConnectionAfterClientLogic,
                                        const std::function<void(OutputSink&)>& sendInitData,
                                        const std::function<void()>& runClientLogic);

  // The exit code of a run whose output pump has ended (see runWithConnection).
  static std::int32_t exitCode(const constants::ProxyStream::Pumper& pumper);
};

// Sleeps 1 ms.
void pollPause();

// A failure that no retry can mend: starting the daemon failed because its settings are wrong (a
// ZarnException, a variable that is not set) or its program cannot be run; the files of an ended daemon
// cannot be removed; the port is another user's. Thrown through the retry loops (it is not a std::exception,
// so they do not take it for an attempt's failure); launchOrConnectToServer rethrows the failure it carries,
// unchanged, so that a start failure is reported as the same failure of a foreground start is.
struct FinalFailure {
  std::exception_ptr failure;
};

template <typename T>
T ServerLauncher::retryWithTimeout(std::int64_t timeoutMillis, const std::string& message,
                                   const std::function<std::optional<T>()>& attempt) {
  const auto start = std::chrono::steady_clock::now();
  const auto budget = std::chrono::milliseconds(timeoutMillis);
  std::exception_ptr lastFailure;
  while (std::chrono::steady_clock::now() - start < budget) {
    try {
      if (std::optional<T> value = attempt()) return std::move(*value);
    } catch (const std::exception& e) {
      if (platform::isFatal(e)) throw;
      lastFailure = std::current_exception();
    }
    pollPause();
  }
  const std::string text = message + " (timeout was " + std::to_string(timeoutMillis) + "ms)";
  if (!lastFailure) throw std::runtime_error(text);
  try {
    std::rethrow_exception(lastFailure);
  } catch (...) {
    std::throw_with_nested(std::runtime_error(text));
  }
}

}  // namespace zarn::client
