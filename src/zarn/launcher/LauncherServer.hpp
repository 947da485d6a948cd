#pragma once
// The launcher's client-run object: a ZarnServerLauncher whose daemon start runs the engine's daemon main
// class from the resolved class path.

#include "zarn/client/ZarnServerLauncher.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

class LauncherServer final : public client::ZarnServerLauncher {
 public:
  LauncherServer(client::Streams streams, std::map<std::string, std::string> env, std::vector<std::string> args,
                 std::optional<client::lock::Locks> memoryLock, std::int32_t forceFailureDelay, bool useFileLocks,
                 OutFolderMode mode, ClassPath classPath);

  std::unique_ptr<client::LaunchedServer> initServer(const std::filesystem::path& daemonDir,
                                                     const client::lock::Locks& locks) override;

 private:
  OutFolderMode mode_;
  ClassPath classPath_;
};

}  // namespace zarn::launcher
