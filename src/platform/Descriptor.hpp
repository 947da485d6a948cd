#pragma once
// A file descriptor closed when its scope ends. One below 0 (a failed open) closes nothing, so that the
// result of open(2) can be held before it is tested.

#include <unistd.h>

namespace platform {

class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace platform
