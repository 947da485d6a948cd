#pragma once
// The lock file that keeps two processes (or threads) from downloading the same cache file at once: an
// open-file-description lock, which also excludes the POSIX record locks that JVM programs take on the
// same file. The lock file is removed by its holder on release; a waiter that then finds its file gone or
// replaced locks the new one instead. The folder of the lock file is created when it is missing, also when
// another process removed it a moment ago (the download cache removes the folders that a failed download
// leaves empty).

#include <chrono>
#include <filesystem>

namespace resolver {

class FileLock {
 public:
  // Waits at most `wait` for the lock; DownloadError-free: throws ResolverError on time-out or failure.
  FileLock(const std::filesystem::path& path, std::chrono::milliseconds wait);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace resolver
