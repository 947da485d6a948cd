#pragma once
// The take-over lock of a process-id lock file "<lock file>": an exclusive record lock over the side file
// "<lock file>.takeover", held while a taker checks the lock file, removes a stale one and creates its own.
// Every taker of a process-id lock holds it for those steps, in this launcher and in the engine alike.
//
// Record locks do not exclude the threads of one process, so a process-wide mutex is taken first; it also
// makes sure that this process never has two descriptors of a side file open, where closing one would drop
// the lock held through the other. The operating system drops the lock of a taker that dies, so a taker
// killed half-way never blocks the next one.

#include <mutex>
#include <string>

namespace zarn::client::lock {

class TakeoverLock {
 public:
  // Blocks until the take-over lock of the lock file is held. Throws IOError.
  explicit TakeoverLock(const std::string& lockPath);
  ~TakeoverLock();
  TakeoverLock(const TakeoverLock&) = delete;
  TakeoverLock& operator=(const TakeoverLock&) = delete;

  static std::string sideFile(const std::string& lockPath) { return lockPath + ".takeover"; }

 private:
  std::unique_lock<std::mutex> inProcess_;
  int fd_ = -1;
};

}  // namespace zarn::client::lock
