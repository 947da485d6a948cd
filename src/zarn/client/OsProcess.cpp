/*
 * Tells whether a daemon process still runs, by asking the child handle if there is one, or else
 * by comparing the process's current start ticks with the remembered ones.
 */
#include "zarn/client/OsProcess.hpp"

#include "zarn/client/ProcessInfo.hpp"

namespace zarn::client {

// pid_ is declared before child_, so the id is read before the child is moved from.
OsProcess::OsProcess(platform::Process child) : pid_(child.pid()), child_(std::move(child)) {}

OsProcess::OsProcess(std::int64_t pid, std::uint64_t startTicks) : pid_(pid), startTicks_(startTicks) {}

std::unique_ptr<OsProcess> OsProcess::find(std::int64_t pid) {
  auto stat = ProcessInfo::stat(pid);
  if (!stat || stat->ended()) return nullptr;
  return withStartTicks(pid, stat->startTicks);
}

// Does not check that such a process exists; isAlive() finds that out.
std::unique_ptr<OsProcess> OsProcess::withStartTicks(std::int64_t pid, std::uint64_t startTicks) {
  return std::unique_ptr<OsProcess>(new OsProcess(pid, startTicks));
}

bool OsProcess::isAlive() {
  if (child_) return child_->isAlive();
  // Comparing the start ticks themselves (not the derived milliseconds) keeps the boot time out of it.
  auto stat = ProcessInfo::stat(pid_);
  // Different ticks mean the id now belongs to another process.
  return stat && !stat->ended() && stat->startTicks == startTicks_;
}

std::string OsProcess::toString() const { return "LaunchedServer.OsProcess{process=" + std::to_string(pid_) + "}"; }

std::string NoProcess::toString() const { return "LaunchedServer.NoProcess{pid=" + std::to_string(recordedPid_) + "}"; }

}  // namespace zarn::client
