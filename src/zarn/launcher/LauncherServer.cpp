/*
 * Supplies the daemon start for a client run: the constructor hands the common arguments to the
 * base class and keeps the mode and class path, which initServer later passes to launchZarnDaemon.
 */
#include "zarn/launcher/LauncherServer.hpp"

#include "zarn/client/OsProcess.hpp"

namespace zarn::launcher {

LauncherServer::LauncherServer(client::Streams streams, std::map<std::string, std::string> env,
                               std::vector<std::string> args, std::optional<client::lock::Locks> memoryLock,
                               std::int32_t forceFailureDelay, bool useFileLocks, OutFolderMode mode,
                               ClassPath classPath)
    : ZarnServerLauncher(streams, std::move(env), std::move(args), std::move(memoryLock), forceFailureDelay,
                         useFileLocks),
      mode_(mode),
      classPath_(std::move(classPath)) {}

// The locks are not used for the start. The caller owns the returned process object.
std::unique_ptr<client::LaunchedServer> LauncherServer::initServer(const std::filesystem::path& daemonDir,
                                                                   const client::lock::Locks&) {
  return std::make_unique<client::OsProcess>(
      ZarnProcessLauncher::launchZarnDaemon(daemonDir, mode_, classPath_, useFileLocks_));
}

}  // namespace zarn::launcher
