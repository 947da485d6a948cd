#pragma once
// Exclusive POSIX record locks over a whole file (offset 0, every byte up to the largest length).
//
// These locks belong to the process, not to the descriptor: closing ANY descriptor of the file in this
// process drops every lock the process holds on it, and two descriptors of one process never conflict.
// Callers keep exactly one descriptor per lock file open at a time (see LockFileHandle and TakeoverLock).

#include <sys/types.h>

#include <optional>
#include <string>

namespace zarn::client::lock::record {

// Blocks until the lock is granted (F_SETLKW); an interrupted wait is resumed. Throws IOError.
void lockWait(int fd, const std::string& path);

// One attempt without blocking (F_SETLK): false when another process holds a conflicting lock.
// Throws IOError on any other failure.
bool tryLock(int fd, const std::string& path);

// Who holds the lock now (F_GETLK), tested without taking it: a test that never stands in the way of another
// process taking the lock at the same moment. None when the lock could be taken, else the process id of the
// holder as this process's namespace sees it (0 when the holder is not in it). Locks of this process never
// count. Throws IOError.
std::optional<pid_t> holder(int fd, const std::string& path);

// Gives the lock up (F_UNLCK). Throws IOError.
void unlock(int fd, const std::string& path);

}  // namespace zarn::client::lock::record
