#include "zarn/client/lock/PidLock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Lazy.hpp"
#include "zarn/client/ProcessInfo.hpp"
#include "zarn/client/lock/ObjectId.hpp"
#include "zarn/client/lock/TakeoverLock.hpp"

// Taking over a stale lock file safely.
//
// A lock file names its owner; a file whose owner has ended is stale and may be removed by a taker. Done
// naively (check, then delete by name), two takers that both found the same stale file can interleave so
// that the second deletes the fresh file the first has just created, and both believe they hold the lock.
// A file that another taker has created but not yet written looks malformed and so stale, too.
//
// Every taker therefore holds the take-over lock of the file (an advisory record lock on a side file, see
// TakeoverLock) from its validity check through the delete and the create-new write. This keeps an
// invariant: a lock file that is valid, or that will be once its creator has written it, is removed only by
// its owner's release.
//  - A taker deletes a file only after finding it invalid while holding the take-over lock.
//  - Files are created only under the take-over lock and are complete when it is given up, so a taker that
//    holds it never sees a file in the middle of being written.
//  - A complete file of a live owner stays valid until its owner removes it.
//  - Create-new never replaces a file: to replace the stale file a taker just judged, someone would have to
//    delete it first, which needs the take-over lock the taker holds. So the file it deletes is the stale one.
// Among takers that find no file, create-new lets exactly one succeed. Owners release without the take-over
// lock: they delete only their own file, which nobody else can have replaced.
//
// A taker killed half-way leaves a state the next one recovers from: the operating system drops its
// take-over lock; a file it created but did not (fully) write is empty or cut short and names no live owner,
// so it is stale; after its delete and before its create there is simply no file.
//
// Checks made without the take-over lock only ever answer "held" (a valid file is complete and its owner is
// alive) or, in probe(), "free" when there is no file at all; an invalid file is judged again under the
// lock, since it may be one that is being written. The side file stays in the folder, empty and only ever
// locked.

namespace zarn::client::lock {

namespace {

// A process id, a colon and a start time take at most 41 bytes; blanks around them are allowed.
constexpr std::size_t kLockFileLimit = 4096;

bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A signed decimal 64-bit number with an optional leading "+" or "-".
std::optional<std::int64_t> parseLong(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars takes a "-" but not a "+".
  if (text[0] == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void sleepOneMilli() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

const platform::ComponentInit<std::int64_t>& ownStartTimeInit() {
  static const platform::ComponentInit<std::int64_t> init("process-id locks", [] {
    auto millis = ProcessInfo::startTimeMillis(::getpid());
    if (!millis) throw platform::IOError("The start time of this process cannot be determined");
    return *millis;
  });
  return init;
}

// Creates the lock file with its content, failing if it exists. True when created.
bool createNew(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    platform::throwErrno(path);
  }
  try {
    platform::console::writeAll(fd, content);
  } catch (const platform::IOError& e) {
    ::close(fd);
    ::unlink(path.c_str());  // ours, and never complete: nobody relies on it
    throw platform::IOError(path + ": " + e.what());
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    platform::throwErrno(path, err);
  }
  return true;
}

}  // namespace

std::optional<PidLock::LockInfo> PidLock::parseLockInfo(std::string_view content) {
  while (!content.empty() && isTrimmed(content.front())) content.remove_prefix(1);
  while (!content.empty() && isTrimmed(content.back())) content.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t colon = content.find(':', start);
    parts.push_back(content.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  if (parts.size() < 2) return std::nullopt;
  auto pid = parseLong(parts[0]);
  auto startTime = parseLong(parts[1]);
  if (!pid || !startTime) return std::nullopt;
  return LockInfo{*pid, *startTime};
}

std::optional<PidLock::LockInfo> PidLock::readLockInfo(const std::string& path) {
  std::optional<std::string> content;
  try {
    // A free lock usually has no file: no exception for that. A file longer than any lock content is
    // malformed, so free.
    content = platform::files::readIfExists(path, kLockFileLimit);
  } catch (const platform::IOError&) {
    return std::nullopt;
  }
  if (!content) return std::nullopt;
  return parseLockInfo(*content);
}

bool PidLock::isLockValid(const std::string& path) {
  auto info = readLockInfo(path);
  if (!info) return false;
  try {
    auto owner = ProcessInfo::stat(info->pid);
    return owner && !owner->ended() && ProcessInfo::toMillis(owner->startTicks) == info->startTime;
  } catch (const platform::IOError&) {
    return false;  // its start time cannot be determined
  }
}

std::int64_t PidLock::ownStartTime() { return ownStartTimeInit().get(); }

PidLock::PidLock(std::string lockPath) : lockPath_(std::move(lockPath)), pid_(::getpid()) { ownStartTime(); }

bool PidLock::probe() {
  if (isLockValid(lockPath_)) return false;
  // An invalid file may be one that a taker is writing: settle it under the take-over lock. A missing file
  // needs no settling (nobody is writing it).
  if (::access(lockPath_.c_str(), F_OK) != 0) return true;
  TakeoverLock takeover(lockPath_);
  return !isLockValid(lockPath_);
}

std::unique_ptr<TryLocked> PidLock::tryLock() {
  if (isLockValid(lockPath_)) return std::make_unique<PidTryLocked>(std::nullopt);
  TakeoverLock takeover(lockPath_);
  if (isLockValid(lockPath_)) return std::make_unique<PidTryLocked>(std::nullopt);
  ::unlink(lockPath_.c_str());  // the stale file, if any; a failed delete shows in the create below
  std::string content = std::to_string(pid_) + ":" + std::to_string(ownStartTime());
  if (!createNew(lockPath_, content)) return std::make_unique<PidTryLocked>(std::nullopt);
  return std::make_unique<PidTryLocked>(lockPath_);
}

std::unique_ptr<Locked> PidLock::lock() {
  while (true) {
    auto attempt = tryLock();
    if (attempt->isLocked()) return attempt;
    sleepOneMilli();
  }
}

std::string PidLock::toString() const { return "PidLock{@" + objectId(this) + ", path='" + lockPath_ + "'}"; }

PidTryLocked::~PidTryLocked() {
  try {
    release();
  } catch (const std::exception&) {
    // A destructor has nowhere to report to; release() explicitly to see the failure.
  }
}

void PidTryLocked::release() {
  if (!lockPath_ || released_) return;
  released_ = true;
  if (::unlink(lockPath_->c_str()) != 0 && errno != ENOENT) platform::throwErrno(*lockPath_);
}

}  // namespace zarn::client::lock
