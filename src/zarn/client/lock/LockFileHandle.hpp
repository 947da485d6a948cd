#pragma once
// The open lock files of this process, one descriptor per file.
//
// POSIX record locks belong to the process: if this process opened a lock file twice and closed one
// descriptor, the lock taken through the other would silently go, and a lock taken by one object would not
// exclude another object of the same process. So every FileLock of one file shares one descriptor, closed
// only when the last user has gone, and the table also records whether some object of this process holds
// the lock, so that a second one waits (or probes false) instead of "sharing" it.
//
// Files are told apart by their absolute, normalised path text; two different names of one file (links)
// would get two descriptors, which the launcher never does. Nothing else in the launcher opens lock files.

#include <condition_variable>
#include <mutex>
#include <string>

namespace zarn::client::lock {

class LockFileHandle {
 public:
  // Opens the file for reading and writing, creating it if missing, or shares the open descriptor.
  // Throws IOError.
  explicit LockFileHandle(const std::string& path);
  LockFileHandle(const LockFileHandle& other);
  LockFileHandle& operator=(const LockFileHandle&) = delete;
  ~LockFileHandle();

  int fd() const;
  const std::string& path() const;

  // Holding the lock inside this process. These guard the record-lock calls so that no object of this
  // process unlocks or probes over another one's lock.
  struct Entry;
  Entry& entry() const { return *entry_; }

 private:
  Entry* entry_;
};

struct LockFileHandle::Entry {
  std::string key;
  std::string path;
  int fd = -1;
  int users = 0;  // guarded by the table's mutex

  std::mutex mutex;  // guards held
  std::condition_variable released;
  bool held = false;  // some object of this process holds (or is waiting for) the record lock
};

}  // namespace zarn::client::lock
