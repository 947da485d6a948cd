#include "resolver/jvm/TreeWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>

#include "platform/Text.hpp"
#include "resolver/Url.hpp"
#include "resolver/jvm/JvmErrors.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

namespace {

// The permission bits an unpacked entry may keep: set-user-id, set-group-id and sticky bits never survive.
constexpr mode_t kPermissionBits = 0777;
// Links followed when checking where one leads, as the system's own limit.
constexpr int kMaxLinkHops = 40;
// Steps walked to check every link of one archive: the links of a runtime (a few hundred at most) need a
// few thousand; an archive of many long links that lead through each other would otherwise take hours.
constexpr std::size_t kMaxLinkSteps = 100000;

std::string joined(const EntrySteps& steps, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < steps.size(); ++i) {
    if (i > 0) out += '/';
    out += steps[i];
  }
  return out;
}

std::string joined(const EntrySteps& steps) { return joined(steps, steps.size()); }

std::string quoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

[[noreturn]] void fail(const std::string& entry, const std::string& what) {
  throw ArchiveError("Refusing archive entry \"" + entry + "\": " + what);
}

[[noreturn]] void failErrno(const std::string& entry, const std::string& what) {
  int err = errno;
  throw ArchiveError("Cannot unpack \"" + entry + "\": " + what + ": " + std::strerror(err));
}

// The process umask, read without changing it (umask() itself would race with other threads).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 022;
}

std::vector<std::string> splitLinkTarget(std::string_view target) {
  std::vector<std::string> out;
  for (std::string_view step : platform::text::split(target, '/')) {
    if (!step.empty() && step != ".") out.emplace_back(step);
  }
  return out;
}

void setTimes(int fd, const timespec& mtime) {
  timespec times[2] = {mtime, mtime};
  // Times are a courtesy: a file system that refuses them still holds a usable runtime.
  (void)::futimens(fd, times);
}

}  // namespace

EntrySteps splitEntryName(std::string_view name) {
  std::string entry(name);
  if (!name.empty() && name.front() == '/') fail(entry, "absolute names are not allowed");
  // The names become paths that messages and command lines show (the Java home among them).
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail(entry, "its name holds a control character");
  EntrySteps steps;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view step = name.substr(start, end - start);
    if (step == "..") fail(entry, "\"..\" steps are not allowed");
    if (!step.empty() && step != ".") steps.emplace_back(step);
    start = end + 1;
  }
  return steps;
}

TreeWriter::TreeWriter(const fs::path& root) : root_(root), umask_(currentUmask()) {
  rootFd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) failErrno(resolver::displayPath(root), "cannot open the folder");
}

TreeWriter::~TreeWriter() {
  if (cachedParentFd_ >= 0) ::close(cachedParentFd_);
  if (rootFd_ >= 0) ::close(rootFd_);
}

int TreeWriter::openFolder(const EntrySteps& steps, std::size_t count, bool create) {
  int current = ::dup(rootFd_);
  if (current < 0) failErrno(joined(steps), "cannot open the folder");
  for (std::size_t i = 0; i < count; ++i) {
    const char* step = steps[i].c_str();
    int next = ::openat(current, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current, step, 0777) != 0 && errno != EEXIST) {
        ::close(current);
        failErrno(joined(steps, i + 1), "cannot create the folder");
      }
      next = ::openat(current, step, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      int err = errno;
      ::close(current);
      if (err == ELOOP || err == ENOTDIR) {
        fail(joined(steps), quoted(joined(steps, i + 1)) + " is a link or a file, not a folder");
      }
      errno = err;
      failErrno(joined(steps, i + 1), "cannot open the folder");
    }
    ::close(current);
    current = next;
  }
  return current;
}

int TreeWriter::parentOf(const EntrySteps& steps) {
  // Archives list the entries of a folder together: one cached handle saves the walk for most of them.
  EntrySteps parent(steps.begin(), steps.end() - 1);
  if (cachedParentFd_ >= 0 && parent == cachedParent_) return cachedParentFd_;
  if (cachedParentFd_ >= 0) ::close(cachedParentFd_);
  cachedParentFd_ = -1;
  cachedParentFd_ = openFolder(steps, steps.size() - 1, true);
  cachedParent_ = std::move(parent);
  return cachedParentFd_;
}

void TreeWriter::clearPlace(int parent, const EntrySteps& steps) {
  const char* leaf = steps.back().c_str();
  struct stat st;
  if (::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) fail(joined(steps), "it would replace a folder");
  if (::unlinkat(parent, leaf, 0) != 0 && errno != ENOENT) failErrno(joined(steps), "cannot replace it");
}

void TreeWriter::directory(const EntrySteps& steps, mode_t mode, std::optional<timespec> mtime) {
  if (steps.empty()) return;
  int parent = parentOf(steps);
  const char* leaf = steps.back().c_str();
  // Owner access until finish(), so that the entries below can be written whatever the folder's own mode.
  if (::mkdirat(parent, leaf, 0700) != 0) {
    if (errno != EEXIST) failErrno(joined(steps), "cannot create the folder");
    struct stat st;
    if (::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) failErrno(joined(steps), "cannot read it");
    if (!S_ISDIR(st.st_mode)) {
      clearPlace(parent, steps);
      if (::mkdirat(parent, leaf, 0700) != 0) failErrno(joined(steps), "cannot create the folder");
    }
  }
  folders_.push_back({steps, mode, mtime});
}

TreeWriter::File TreeWriter::file(const EntrySteps& steps, mode_t mode) {
  if (steps.empty()) fail(".", "the archive's root is not a file");
  int parent = parentOf(steps);
  const char* leaf = steps.back().c_str();
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, leaf, flags, mode & kPermissionBits);
  if (fd < 0 && errno == EEXIST) {
    clearPlace(parent, steps);
    fd = ::openat(parent, leaf, flags, mode & kPermissionBits);
  }
  if (fd < 0) failErrno(joined(steps), "cannot create the file");
  return File(fd, joined(steps));
}

void TreeWriter::checkLink(const EntrySteps& steps, const std::string& target) const {
  if (target.empty()) fail(joined(steps), "the link has no target");
  if (target.front() == '/') fail(joined(steps), "the link points outside the folder (" + target + ")");
  // Read from the link's folder, the target must not climb above the root.
  std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(steps.size()) - 1;
  for (const auto& step : splitLinkTarget(target)) {
    depth += step == ".." ? -1 : 1;
    if (depth < 0) fail(joined(steps), "the link points outside the folder (" + target + ")");
  }
}

void TreeWriter::symlink(const EntrySteps& steps, const std::string& target) {
  if (steps.empty()) fail(".", "the archive's root is not a link");
  checkLink(steps, target);
  int parent = parentOf(steps);
  const char* leaf = steps.back().c_str();
  if (::symlinkat(target.c_str(), parent, leaf) != 0) {
    if (errno != EEXIST) failErrno(joined(steps), "cannot create the link");
    clearPlace(parent, steps);
    if (::symlinkat(target.c_str(), parent, leaf) != 0) failErrno(joined(steps), "cannot create the link");
  }
  links_.push_back(steps);
}

void TreeWriter::hardlink(const EntrySteps& steps, const EntrySteps& target) {
  if (steps.empty() || target.empty()) fail(joined(steps), "a hard link needs a name and a target");
  int from = openFolder(target, target.size() - 1, false);
  int parent = parentOf(steps);
  const char* leaf = steps.back().c_str();
  // Without AT_SYMLINK_FOLLOW a link to a symbolic link is that link again, never what it points to.
  int rc = ::linkat(from, target.back().c_str(), parent, leaf, 0);
  if (rc != 0 && errno == EEXIST) {
    clearPlace(parent, steps);
    rc = ::linkat(from, target.back().c_str(), parent, leaf, 0);
  }
  int err = errno;
  ::close(from);
  if (rc != 0) {
    errno = err;
    failErrno(joined(steps), "cannot link it to " + quoted(joined(target)));
  }
  // A hard link to a symbolic link is a second link whose target now reads from another folder.
  struct stat st;
  if (::fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    char buffer[4096];
    ssize_t n = ::readlinkat(parent, leaf, buffer, sizeof buffer);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) failErrno(joined(steps), "cannot read the link");
    checkLink(steps, std::string(buffer, static_cast<std::size_t>(n)));
    links_.push_back(steps);
  }
}

void TreeWriter::finish() {
  if (cachedParentFd_ >= 0) ::close(cachedParentFd_);
  cachedParentFd_ = -1;
  cachedParent_.clear();

  // Follow each link through the finished tree as the system would, link by link: a chain of links can
  // climb out even when each link alone stays inside.
  std::size_t steps = 0;
  for (const auto& link : links_) {
    std::vector<std::string> resolved;
    std::deque<std::string> pending(link.begin(), link.end());
    int hops = 0;
    while (!pending.empty()) {
      std::string step = std::move(pending.front());
      pending.pop_front();
      if (++steps > kMaxLinkSteps) fail(joined(link), "the archive's links take too many steps to check");
      if (step == "..") {
        if (resolved.empty()) fail(joined(link), "the link leads outside the folder");
        resolved.pop_back();
        continue;
      }
      resolved.push_back(step);
      fs::path place = root_;
      for (const auto& s : resolved) place /= s;
      std::error_code ec;
      if (!fs::is_symlink(fs::symlink_status(place, ec))) continue;
      if (++hops > kMaxLinkHops) fail(joined(link), "too many levels of links");
      std::string target = fs::read_symlink(place, ec).string();
      if (ec) fail(joined(link), "cannot read the link");
      if (target.empty() || target.front() == '/') fail(joined(link), "the link leads outside the folder");
      resolved.pop_back();
      auto targetSteps = splitLinkTarget(target);
      pending.insert(pending.begin(), targetSteps.begin(), targetSteps.end());
    }
  }

  // Deepest folders first: a folder that loses its owner's access must not stop the walk to those below.
  std::stable_sort(folders_.begin(), folders_.end(),
                   [](const Folder& a, const Folder& b) { return a.steps.size() > b.steps.size(); });
  for (const auto& folder : folders_) {
    int fd = openFolder(folder.steps, folder.steps.size(), false);
    if (folder.mtime) setTimes(fd, *folder.mtime);
    int rc = ::fchmod(fd, folder.mode & kPermissionBits & ~umask_);
    int err = errno;
    ::close(fd);
    if (rc != 0) {
      errno = err;
      failErrno(joined(folder.steps), "cannot set the folder's mode");
    }
  }
}

TreeWriter::File::File(File&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)), end_(other.end_) {
  other.fd_ = -1;
}

TreeWriter::File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

void TreeWriter::File::write(const void* data, std::size_t size, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      failErrno(name_, "cannot write the file");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  if (offset > end_) end_ = offset;
}

void TreeWriter::File::finish(std::optional<off_t> size, std::optional<timespec> mtime) {
  if (size && *size != end_ && ::ftruncate(fd_, *size) != 0) failErrno(name_, "cannot set the file's size");
  if (mtime) setTimes(fd_, *mtime);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) failErrno(name_, "cannot write the file");
}

}  // namespace resolver::jvm
