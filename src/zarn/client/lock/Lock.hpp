#pragma once
// Inter-process locks of a daemon folder: launcherLock serialises the launchers that start or find its
// daemon; daemonLock is held by the daemon for its whole life.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zarn::client::lock {

// A held lock. Releasing (or destroying) it gives the lock up.
class Locked {
 public:
  virtual ~Locked() = default;
  virtual void release() = 0;
};

// The outcome of one non-blocking attempt.
class TryLocked : public Locked {
 public:
  virtual bool isLocked() const = 0;
};

class Lock {
 public:
  virtual ~Lock() = default;
  // Blocks until the lock is held.
  virtual std::unique_ptr<Locked> lock() = 0;
  // One non-blocking attempt.
  virtual std::unique_ptr<TryLocked> tryLock() = 0;
  // True when the lock is free at this moment.
  virtual bool probe() = 0;
  virtual std::string toString() const = 0;

  // The process that the last probe() found holding the lock, when the flavour names its owner (both
  // flavours do; a record lock only when its holder is in this process's namespace), with the start of that
  // process in clock ticks (field 22 of its stat line) where the probe has read it (process-id locks do); a
  // caller that is about to look that process up is spared a second look.
  struct Owner {
    std::int64_t pid = 0;
    std::optional<std::uint64_t> startTicks;
  };
  virtual std::optional<Owner> heldBy() const { return std::nullopt; }
};

// The two locks of a daemon folder.
struct Locks {
  std::shared_ptr<Lock> launcherLock;
  std::shared_ptr<Lock> daemonLock;

  // File locks when useFileLocks, else process-id locks, over <folder>/launcherLock and <folder>/daemonLock.
  static Locks forDirectory(const std::string& folder, bool useFileLocks);
  static Locks files(const std::string& folder);
  static Locks pid(const std::string& folder);
};

}  // namespace zarn::client::lock
