#pragma once
// File locks: an exclusive advisory record lock over the whole lock file. The operating system drops the
// lock when its holder ends, so an ended owner never blocks the next process.

#include <string>

#include "zarn/client/lock/Lock.hpp"
#include "zarn/client/lock/LockFileHandle.hpp"

namespace zarn::client::lock {

class FileLock final : public Lock {
 public:
  // Opens (creating if missing) the lock file; its descriptor stays open while the object lives and is
  // shared with every other FileLock of that file in this process. Throws IOError.
  explicit FileLock(std::string path);

  // Blocks until the lock is held (F_SETLKW), also against other objects of this process.
  std::unique_ptr<Locked> lock() override;
  // One attempt without blocking (F_SETLK).
  std::unique_ptr<TryLocked> tryLock() override;
  // True when nobody holds the lock at this moment, tested without taking it (F_GETLK). A lock held by this
  // process itself is not free.
  bool probe() override;
  // The other process that the last probe found holding the lock, as the system names it; none when this
  // process itself holds it, or when the holder is outside this process's namespace.
  std::optional<Owner> heldBy() const override { return owner_; }
  // "FileLock{@<hex id>, path='<path>'}"
  std::string toString() const override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  LockFileHandle file_;
  std::optional<Owner> owner_;
};

// A held file lock (or a failed attempt, which holds nothing).
class FileLocked final : public TryLocked {
 public:
  FileLocked(const LockFileHandle& file, bool locked) : file_(file), locked_(locked) {}
  ~FileLocked() override;
  FileLocked(const FileLocked&) = delete;
  FileLocked& operator=(const FileLocked&) = delete;

  bool isLocked() const override { return locked_; }
  // Gives the record lock up (once; later calls and a failed attempt do nothing). Failures propagate.
  void release() override;

 private:
  LockFileHandle file_;
  bool locked_;
  bool released_ = false;
};

}  // namespace zarn::client::lock
