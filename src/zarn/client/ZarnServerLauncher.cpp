/*
 * Performs one client run from start to exit code. run() prepares the initialisation data and the
 * locks, has ServerLauncher find or start a server and connect to it, and passes the connection on
 * to runWithConnection together with two callbacks, one writing the initialisation data and one
 * standing as the client logic. The socket is closed on success and on failure alike.
 */
#include "zarn/client/ZarnServerLauncher.hpp"

#include <thread>

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/client/ClientInitData.hpp"
#include "zarn/client/ServerLauncher.hpp"
#include "zarn/constants/Util.hpp"

namespace zarn::client {

namespace fs = std::filesystem;

ZarnServerLauncher::ZarnServerLauncher(Streams streams, std::map<std::string, std::string> env,
                                       std::vector<std::string> args, std::optional<lock::Locks> memoryLock,
                                       std::int32_t forceFailureForTestingMillisDelay, bool useFileLocks)
    : streams_(streams),
      env_(std::move(env)),
      args_(std::move(args)),
      memoryLock_(std::move(memoryLock)),
      forceFailureForTestingMillisDelay_(forceFailureForTestingMillisDelay),
      useFileLocks_(useFileLocks),
      input_(constants::InputRelay::create(streams.stdinFd)) {}

namespace {

std::string describeLocks(const lock::Locks& locks) {
  return "Locks{launcherLock=" + locks.launcherLock->toString() + ", daemonLock=" + locks.daemonLock->toString() + "}";
}

// Ends the process with status 1, so a server that dies while starting is not retried by
// launchOrConnectToServer.
[[noreturn]] void onServerDied(const ServerLaunchResult::ServerDied& died) {
  platform::console::printErrLine("Server died during startup:");
  platform::console::printErrLine(died.toString());
  platform::console::exitProcess(1);
}

}  // namespace

std::int32_t ZarnServerLauncher::run(const fs::path& daemonDir, const std::optional<std::string>& javaHome,
                                     const LogSink& log) {
  platform::files::createDirectories(daemonDir);
  const ClientInitData initData{constants::Util::hasConsole(), BuildInfo::zarnVersion(), javaHome, args_, env_,
                                ClientUtil::getUserSetProperties()};
  // Locks handed to the constructor take precedence; useFileLocks_ matters only when there are
  // none.
  const lock::Locks locks = memoryLock_ ? *memoryLock_ : lock::Locks::forDirectory(daemonDir.string(), useFileLocks_);
  log("launchOrConnectToServer: " + describeLocks(locks));
  ServerLauncher::Launched launched = ServerLauncher::launchOrConnectToServer(
      locks, daemonDir, ServerLauncher::clientRunTimeoutMillis,
      [&]() -> std::shared_ptr<LaunchedServer> { return initServer(daemonDir, locks); }, onServerDied, log, true);
  try {
    // The socket is present because the launch above was asked to open one, with true as its last
    // argument.
    platform::TcpSocket& socket = *launched.socket;
    const std::string connection = socket.localAddress() + " -> " + socket.remoteAddress();
    log("runWithConnection: " + connection);
    const std::string name = "ZarnServerLauncher[" + connection + "]";
    // The false keeps the socket open after the client logic returns, as the pump still has to
    // read the server's output and the exit code from it.
    const std::int32_t code = ServerLauncher::runWithConnection(
        socket, streams_, *input_, false,
        [&](OutputSink& out) {
          log("Sending init data: " + initData.toString());
          try {
            initData.write(out);
          } catch (const std::exception& e) {
            if (platform::isFatal(e)) throw;
            // Keeps the original failure nested as the cause, under a message that is its
            // description.
            std::throw_with_nested(std::runtime_error(platform::describe(e)));
          }
          log("Init data sent.");
        },
        [&] {
          log("running client logic");
          // Zero or a negative delay turns this off. Otherwise the output pump is already running
          // during the sleep, and the exception then leaves runWithConnection without waiting for
          // the pump; the handler at the end of run() closes the socket.
          if (forceFailureForTestingMillisDelay_ > 0) {
            log("Force failure for testing in " + std::to_string(forceFailureForTestingMillisDelay_) +
                "ms: " + daemonDir.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(forceFailureForTestingMillisDelay_));
            throw std::runtime_error("Force failure for testing: " + daemonDir.string());
          }
          log("No force failure for testing: " + daemonDir.string());
        },
        name);
    log("runWithConnection exit code: " + std::to_string(code));
    launched.close();
    return code;
  } catch (...) {
    launched.close();
    throw;
  }
}

}  // namespace zarn::client
