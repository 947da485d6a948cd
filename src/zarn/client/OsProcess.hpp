#pragma once
// Handles of a daemon process: one that this launcher started, one found by its process id, and the
// handle without a process that stands for a daemon whose recorded process id is negative.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Process.hpp"
#include "zarn/client/LaunchedServer.hpp"

namespace zarn::client {

// LaunchedServer.OsProcess: an operating-system process.
class OsProcess final : public LaunchedServer {
 public:
  // A child that this launcher started. An ended child counts as ended at once: it is reaped without
  // waiting, so it never lingers as a zombie that looks alive.
  explicit OsProcess(platform::Process child);

  // The live process with that id, or null when there is none (no such process, or it has ended).
  // The handle remembers the start time seen now: should the process end and a later one get the same
  // id, the handle reports the process as ended.
  static std::unique_ptr<OsProcess> find(std::int64_t pid);
  // The process with that id that started at these clock ticks (field 22 of its stat line).
  static std::unique_ptr<OsProcess> withStartTicks(std::int64_t pid, std::uint64_t startTicks);

  bool isAlive() override;
  // "LaunchedServer.OsProcess{process=<pid>}"
  std::string toString() const override;

  std::int64_t pid() const { return pid_; }

 private:
  OsProcess(std::int64_t pid, std::uint64_t startTicks);

  std::int64_t pid_;
  std::optional<platform::Process> child_;  // set for a child of this launcher
  std::uint64_t startTicks_ = 0;            // for a process found by id
};

// The handle of a daemon whose recorded process id is negative: there is no process to watch.
class NoProcess final : public LaunchedServer {
 public:
  explicit NoProcess(std::int64_t recordedPid) : recordedPid_(recordedPid) {}
  // Never asked in practice (only a daemon that this launcher started is watched); nothing can be known
  // about it, so it reports not alive.
  bool isAlive() override { return false; }
  // "LaunchedServer.NoProcess{pid=<recorded pid>}"
  std::string toString() const override;

 private:
  std::int64_t recordedPid_;
};

}  // namespace zarn::client
