#pragma once
// One client run of daemon mode: make sure a daemon serves the daemon folder, connect to it, send the
// initialisation message, relay the console until the end frame, and give its exit code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn/client/LaunchedServer.hpp"
#include "zarn/client/lock/Lock.hpp"
#include "zarn/constants/InputRelay.hpp"

namespace zarn::client {

// The three console streams, as file descriptors.
struct Streams {
  int stdinFd = 0;
  int stdoutFd = 1;
  int stderrFd = 2;
  bool operator==(const Streams&) const = default;
};

using LogSink = std::function<void(const std::string&)>;

class ZarnServerLauncher {
 public:
  ZarnServerLauncher(Streams streams, std::map<std::string, std::string> env, std::vector<std::string> args,
                     std::optional<lock::Locks> memoryLock, std::int32_t forceFailureForTestingMillisDelay,
                     bool useFileLocks);
  virtual ~ZarnServerLauncher() = default;

  // One client run; gives its exit code.
  std::int32_t run(const std::filesystem::path& daemonDir, const std::optional<std::string>& javaHome,
                   const LogSink& log);

  // Starts a daemon for the folder.
  virtual std::unique_ptr<LaunchedServer> initServer(const std::filesystem::path& daemonDir,
                                                     const lock::Locks& locks) = 0;

 protected:
  Streams streams_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> args_;
  std::optional<lock::Locks> memoryLock_;
  std::int32_t forceFailureForTestingMillisDelay_;
  bool useFileLocks_;
  // Shared by the client runs, so that input read while one run ends reaches the next.
  std::shared_ptr<constants::InputRelay> input_;
};

}  // namespace zarn::client
