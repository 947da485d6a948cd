#include "zarn/client/lock/FileLock.hpp"

#include "zarn/client/lock/ObjectId.hpp"
#include "zarn/client/lock/RecordLocks.hpp"

namespace zarn::client::lock {

FileLock::FileLock(std::string path) : path_(std::move(path)), file_(path_) {}

std::unique_ptr<Locked> FileLock::lock() {
  auto& entry = file_.entry();
  {
    std::unique_lock<std::mutex> guard(entry.mutex);
    entry.released.wait(guard, [&] { return !entry.held; });
    entry.held = true;
  }
  try {
    record::lockWait(file_.fd(), path_);
  } catch (...) {
    {
      std::lock_guard<std::mutex> guard(entry.mutex);
      entry.held = false;
    }
    entry.released.notify_one();
    throw;
  }
  return std::make_unique<FileLocked>(file_, true);
}

std::unique_ptr<TryLocked> FileLock::tryLock() {
  auto& entry = file_.entry();
  std::lock_guard<std::mutex> guard(entry.mutex);
  if (entry.held || !record::tryLock(file_.fd(), path_)) return std::make_unique<FileLocked>(file_, false);
  entry.held = true;
  return std::make_unique<FileLocked>(file_, true);
}

bool FileLock::probe() {
  owner_.reset();
  auto& entry = file_.entry();
  std::lock_guard<std::mutex> guard(entry.mutex);
  if (entry.held) return false;
  // Tested, not taken and given back: a daemon that takes the lock while a launcher waits for it to do so
  // must never find it held by that launcher.
  const std::optional<pid_t> holder = record::holder(file_.fd(), path_);
  if (!holder) return true;
  if (*holder > 0) owner_ = Owner{*holder, std::nullopt};  // 0: a holder outside this process's namespace
  return false;
}

std::string FileLock::toString() const { return "FileLock{@" + objectId(this) + ", path='" + path_ + "'}"; }

FileLocked::~FileLocked() {
  try {
    release();
  } catch (const std::exception&) {
    // A destructor has nowhere to report to; release() explicitly to see the failure.
  }
}

void FileLocked::release() {
  if (!locked_ || released_) return;
  released_ = true;
  auto& entry = file_.entry();
  std::exception_ptr failure;
  try {
    record::unlock(file_.fd(), file_.path());
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> guard(entry.mutex);
    entry.held = false;
  }
  entry.released.notify_one();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zarn::client::lock
