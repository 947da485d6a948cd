#pragma once
// Process-id locks: a lock is a file that names its owner ("<pid>:<start time in ms>", no line feed) and
// counts as held while that owner lives. A file whose owner has ended is stale and is replaced by the next
// taker.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/client/lock/Lock.hpp"

namespace zarn::client::lock {

class PidLock final : public Lock {
 public:
  // The owner named by a lock file.
  struct LockInfo {
    std::int64_t pid = 0;
    std::int64_t startTime = 0;  // milliseconds, as ProcessInfo computes them
    bool operator==(const LockInfo&) const = default;
  };

  // Fixes this process's own start time at the first use of the flavour; a failure to determine it is a
  // fatal error (platform::FatalError).
  explicit PidLock(std::string lockPath);

  std::unique_ptr<Locked> lock() override;
  std::unique_ptr<TryLocked> tryLock() override;
  bool probe() override;
  // "PidLock{@<hex id>, path='<lock path>'}"
  std::string toString() const override;
  std::optional<Owner> heldBy() const override { return owner_; }

  const std::string& lockPath() const { return lockPath_; }

  // The owner named by a lock file: nothing for a missing or unreadable file and for malformed content.
  static std::optional<LockInfo> readLockInfo(const std::string& path);
  // The owner recorded in the file lives and started at the recorded time.
  static bool isLockValid(const std::string& path);
  // The content form of a lock file.
  static std::optional<LockInfo> parseLockInfo(std::string_view content);
  // This process's start time in milliseconds, fixed once per process.
  static std::int64_t ownStartTime();

 private:
  // What a lock file says: no file, a file that names no live owner (malformed, an ended or reused
  // process), or a live owner, which is then stored in *owner (when given).
  enum class State { Missing, Stale, Held };
  static State readState(const std::string& path, std::optional<Owner>* owner);

  std::string lockPath_;
  std::int64_t pid_;
  std::optional<Owner> owner_;  // found by the last probe()
};

// The outcome of PidLock::tryLock; when locked, releasing removes the lock file.
class PidTryLocked final : public TryLocked {
 public:
  explicit PidTryLocked(std::optional<std::string> lockPath) : lockPath_(std::move(lockPath)) {}
  ~PidTryLocked() override;
  PidTryLocked(const PidTryLocked&) = delete;
  PidTryLocked& operator=(const PidTryLocked&) = delete;

  bool isLocked() const override { return lockPath_.has_value(); }
  // Removes the lock file if it exists (once; later calls do nothing). Failures propagate.
  void release() override;

 private:
  std::optional<std::string> lockPath_;
  bool released_ = false;
};

}  // namespace zarn::client::lock
