#include "zarn/client/lock/TakeoverLock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Errors.hpp"
#include "zarn/client/lock/RecordLocks.hpp"

namespace zarn::client::lock {

namespace {

std::mutex& processWide() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

TakeoverLock::TakeoverLock(const std::string& lockPath) : inProcess_(processWide()) {
  std::string path = sideFile(lockPath);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) platform::throwErrno(path);
  try {
    record::lockWait(fd_, path);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

// Closing the only descriptor of the side file gives the lock up.
TakeoverLock::~TakeoverLock() { ::close(fd_); }

}  // namespace zarn::client::lock
