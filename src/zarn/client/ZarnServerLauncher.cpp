#include "zarn/client/ZarnServerLauncher.hpp"

#include <stdexcept>

namespace zarn::client {

ZarnServerLauncher::ZarnServerLauncher(Streams streams, std::map<std::string, std::string> env,
                                       std::vector<std::string> args, std::optional<lock::Locks> memoryLock,
                                       std::int32_t forceFailureForTestingMillisDelay, bool useFileLocks)
    : streams_(streams),
      env_(std::move(env)),
      args_(std::move(args)),
      memoryLock_(std::move(memoryLock)),
      forceFailureForTestingMillisDelay_(forceFailureForTestingMillisDelay),
      useFileLocks_(useFileLocks) {}

std::int32_t ZarnServerLauncher::run(const std::filesystem::path&, const std::optional<std::string>&, const LogSink&) {
  throw std::logic_error("daemon mode is not part of this build yet");
}

}  // namespace zarn::client
