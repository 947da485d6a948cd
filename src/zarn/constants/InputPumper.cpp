/*
 * Copies bytes from one descriptor to another, one block at a time, until the running flag is
 * cleared. With polling on, run() asks available() before each read; each block then goes through
 * streamio::writeAll() before the next is read, so order is kept. The flag is tested only at the
 * top of the loop, so a read or write that blocks delays a stop() from another thread.
 */
#include "zarn/constants/InputPumper.hpp"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "platform/Errors.hpp"
#include "zarn/constants/StreamIo.hpp"

namespace zarn::constants {

InputPumper::InputPumper(int src, int dest, bool checkAvailable)
    : src_(src), dest_(dest), checkAvailable_(checkAvailable) {}

std::size_t InputPumper::available(int fd) {
  int n = 0;
  if (::ioctl(fd, FIONREAD, &n) == 0) return n > 0 ? static_cast<std::size_t>(n) : 0;
  // These two errors mean that the descriptor does not support the query, so the file size is
  // tried instead; others are thrown.
  if (errno != ENOTTY && errno != EINVAL) platform::throwErrno("available");
  struct stat st {};
  if (::fstat(fd, &st) != 0) platform::throwErrno("available");
  if (!S_ISREG(st.st_mode)) return 0;
  off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) platform::throwErrno("available");
  // A file of 100 bytes at offset 40 gives 60; an offset past the end gives 0, where the unsigned
  // cast would turn a negative difference into a huge count.
  return st.st_size > position ? static_cast<std::size_t>(st.st_size - position) : 0;
}

void InputPumper::run() {
  auto buffer = std::make_unique<char[]>(BUFFER_SIZE);
  const bool socket = streamio::isSocket(dest_);
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  while (running()) {
    if (checkAvailable_) {
      std::size_t readable;
      try {
        readable = available(src_);
      } catch (const std::exception& e) {
        if (platform::isFatal(e)) throw;
        std::throw_with_nested(platform::StateError(platform::describe(e)));
      }
      if (readable == 0) {
        pause();
        continue;
      }
    }
    ssize_t n = ::read(src_, buffer.get(), BUFFER_SIZE);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pause();  // nothing there after all
      continue;
    }
    if (n <= 0) {
      stop();  // the end of the input; any failure of the read counts as one
      break;
    }
    if (!streamio::writeAll(dest_, socket, buffer.get(), static_cast<std::size_t>(n))) stop();
  }
}

}  // namespace zarn::constants
