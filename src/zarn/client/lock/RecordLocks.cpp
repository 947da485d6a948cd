#include "zarn/client/lock/RecordLocks.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/Errors.hpp"

namespace zarn::client::lock::record {

namespace {

struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however far the file grows
  return fl;
}

}  // namespace

void lockWait(int fd, const std::string& path) {
  struct flock fl = wholeFile(F_WRLCK);
  while (::fcntl(fd, F_SETLKW, &fl) != 0) {
    if (errno != EINTR) platform::throwErrno(path + ": lock");
  }
}

bool tryLock(int fd, const std::string& path) {
  struct flock fl = wholeFile(F_WRLCK);
  while (::fcntl(fd, F_SETLK, &fl) != 0) {
    // POSIX lets a conflicting lock be reported by either code, so both mean "held elsewhere".
    if (errno == EACCES || errno == EAGAIN) return false;
    if (errno != EINTR) platform::throwErrno(path + ": lock");
  }
  return true;
}

std::optional<pid_t> holder(int fd, const std::string& path) {
  struct flock fl = wholeFile(F_WRLCK);
  while (::fcntl(fd, F_GETLK, &fl) != 0) {
    if (errno != EINTR) platform::throwErrno(path + ": lock test");
  }
  if (fl.l_type == F_UNLCK) return std::nullopt;
  return fl.l_pid;
}

void unlock(int fd, const std::string& path) {
  struct flock fl = wholeFile(F_UNLCK);
  while (::fcntl(fd, F_SETLK, &fl) != 0) {
    if (errno != EINTR) platform::throwErrno(path + ": unlock");
  }
}

}  // namespace zarn::client::lock::record
