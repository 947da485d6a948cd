#include "resolver/jvm/ArchiveCache.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Properties.hpp"
#include "platform/Text.hpp"
#include "resolver/jvm/ArchiveUnpacker.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

namespace {

// An advisory lock held on a file for the object's life; the file stays behind (removing lock files races
// with processes about to take them).
class LockFile {
 public:
  explicit LockFile(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) platform::throwErrno("Cannot open the lock file " + resolver::displayPath(path));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd_);
      platform::throwErrno("Cannot lock " + resolver::displayPath(path), err);
    }
  }
  ~LockFile() { ::close(fd_); }  // closing releases the lock
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  int fd_ = -1;
};

// Removes a tree that may hold folders without their owner's write access (an archive's own modes).
void removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (!ec) return;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

// Unpacks into a temporary folder that is removed unless it was renamed into place.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) { fs::create_directory(path_); }
  ~TemporaryFolder() {
    if (!kept_) removeTree(path_);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

fs::path ArchiveCache::defaultLocation() {
  if (auto dir = platform::env::get("COURSIER_ARCHIVE_CACHE"); dir && !dir->empty()) return fs::path(*dir);
  if (auto xdg = platform::env::get("XDG_CACHE_HOME"); xdg && !xdg->empty()) {
    return fs::path(*xdg) / "coursier" / "arc";
  }
  auto home = platform::properties::get("user.home");
  if (!home || home->empty()) home = platform::env::get("HOME");
  return fs::path(home.value_or("")) / ".cache" / "coursier" / "arc";
}

fs::path ArchiveCache::folderOf(const ArchiveUrl& archive) const {
  return resolver::cachePathOf(location_, archive.url);
}

fs::path ArchiveCache::get(const ArchiveUrl& archive, const std::function<fs::path()>& download,
                           const std::function<void(const fs::path&)>& accept) const {
  fs::path folder = folderOf(archive);
  std::error_code ec;
  // The warm path: a folder in place is complete, so no lock is needed to use it.
  if (fs::is_directory(folder, ec)) return folder;

  fs::path parent = folder.parent_path();
  std::string name = folder.filename().string();
  if (fs::create_directories(parent, ec); ec)
    throw platform::IOError("Cannot create the folder " + resolver::displayPath(parent) + ": " + ec.message());
  LockFile lock(parent / ("." + name + ".lock"));
  if (fs::is_directory(folder, ec)) return folder;  // unpacked while this process waited

  // Holding the lock, any temporary folder of this archive is a leftover of an interrupted install.
  const std::string temporaryPrefix = "." + name + ".tmp-";
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    if (entry.path().filename().string().rfind(temporaryPrefix, 0) == 0) removeTree(entry.path());
  }

  fs::path file = download();
  TemporaryFolder unpacked(parent / (temporaryPrefix + std::to_string(::getpid()) + "-" + platform::text::randomHex(12)));
  unpackArchive(file, archive.type, unpacked.path());
  if (accept) accept(unpacked.path());
  if (::rename(unpacked.path().c_str(), folder.c_str()) != 0) {
    int err = errno;
    // A program that does not take the lock may have put its own complete copy there first.
    if ((err == EEXIST || err == ENOTEMPTY) && fs::is_directory(folder, ec)) return folder;
    platform::throwErrno("Cannot move the unpacked archive to " + resolver::displayPath(folder), err);
  }
  unpacked.keep();
  return folder;
}

}  // namespace resolver::jvm
