#include "zarn/client/lock/LockFileHandle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "platform/Errors.hpp"

namespace zarn::client::lock {

namespace {

// Users are counted and descriptors closed under this mutex, so a descriptor is never closed while a
// newer one of the same file may already hold a lock.
struct Table {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<LockFileHandle::Entry>> entries;
};

Table& table() {
  static Table* t = new Table;  // never destroyed: daemon threads may still use it while the process ends
  return *t;
}

std::string keyOf(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

LockFileHandle::LockFileHandle(const std::string& path) {
  std::string key = keyOf(path);
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) platform::throwErrno(path);
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    entry->path = path;
    entry->fd = fd;
    it = t.entries.emplace(key, std::move(entry)).first;
  }
  entry_ = it->second.get();
  ++entry_->users;
}

LockFileHandle::LockFileHandle(const LockFileHandle& other) : entry_(other.entry_) {
  std::lock_guard<std::mutex> guard(table().mutex);
  ++entry_->users;
}

LockFileHandle::~LockFileHandle() {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (--entry_->users > 0) return;
  ::close(entry_->fd);
  t.entries.erase(entry_->key);
}

int LockFileHandle::fd() const { return entry_->fd; }

const std::string& LockFileHandle::path() const { return entry_->path; }

}  // namespace zarn::client::lock
