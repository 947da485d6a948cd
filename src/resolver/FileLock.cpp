#include "resolver/FileLock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace {

constexpr int kFolderTries = 100;

bool tryLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  // These mean that someone else holds the lock or that a signal came in between; the constructor
  // then tries again.
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
  throw ResolverError("Cannot lock " + std::string() + ": " + std::strerror(errno));
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait) : path_(path) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(2);
  // Each try finds the folder removed only when another process emptied it in between: a few suffice.
  int folderTries = kFolderTries;
  while (true) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT && folderTries-- > 0) {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      if (ec && ec != std::errc::no_such_file_or_directory)
        throw ResolverError("Cannot create the folder " + displayPath(path.parent_path()) + ": " + ec.message());
      continue;
    }
    if (fd < 0) throw ResolverError("Cannot create the lock file " + displayPath(path) + ": " + std::strerror(errno));
    bool locked = false;
    try {
      locked = tryLock(fd);
    } catch (const ResolverError&) {
      ::close(fd);
      throw ResolverError("Cannot lock " + displayPath(path) + ": " + std::strerror(errno));
    }
    if (locked) {
      // The previous holder may have removed the file between our open and our lock: then our lock is on
      // a file nobody else sees, and we must lock the current one.
      struct stat held {}, current {};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
          held.st_dev == current.st_dev) {
        fd_ = fd;
        return;
      }
      ::close(fd);
      continue;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline)
      throw ResolverError("Timed out waiting for another download of the same file (lock " + displayPath(path) + ")");
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// The file is removed while the lock is still held. Were the descriptor closed first, a waiter
// could lock the file just before it is unlinked, and a third process could then create and lock a
// new one beside it.
FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
}

}  // namespace resolver
