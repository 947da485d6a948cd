/*
 * Wraps the system's read and write calls in loops that hide interruptions, short writes and
 * descriptors that are not ready. When a call would block, waitFor() polls without a time limit
 * and the call is tried again, so these functions can block even on a non-blocking descriptor.
 * They hold no state, and callers that share a descriptor must do their own locking to keep output
 * whole.
 */
#include "zarn/constants/StreamIo.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace zarn::constants::streamio {

namespace {

bool waitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  while (true) {
    int r = ::poll(&p, 1, -1);
    if (r > 0) return true;  // ready, or an error condition that the next call reports
    if (r < 0 && errno != EINTR) return false;
  }
}

ssize_t writeSome(int fd, bool socket, const char* data, std::size_t size) {
  // send() spares the process a SIGPIPE when the daemon has closed the connection.
  return socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
}

}  // namespace

ssize_t readSome(int fd, void* data, std::size_t size) {
  while (true) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // If the wait itself fails, the read is given up rather than retried in a busy loop.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLIN)) continue;
    return -1;
  }
}

bool isSocket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool writeAll(int fd, bool socket, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = writeSome(fd, socket, p, size);
    if (n >= 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT)) continue;
    return false;
  }
  return true;
}

int writeAllPieces(int fd, struct iovec* pieces, std::size_t count) {
  std::size_t at = 0;
  while (at < count) {
    int batch = static_cast<int>(std::min<std::size_t>(count - at, IOV_MAX));
    ssize_t n = ::writev(fd, pieces + at, batch);
    if (n < 0) {
      // Saved because waitFor() can change errno; when that wait fails, the error of the write is
      // still the one returned.
      const int err = errno;
      if (err == EINTR) continue;
      if ((err == EAGAIN || err == EWOULDBLOCK) && waitFor(fd, POLLOUT)) continue;
      return err;
    }
    std::size_t written = static_cast<std::size_t>(n);
    // With pieces of 5 and 10 bytes and 8 written, the first is passed and 3 remain, so the second
    // is cut to its last 7 bytes. Using >= also passes empty pieces.
    while (at < count && written >= pieces[at].iov_len) {
      written -= pieces[at].iov_len;
      ++at;
    }
    if (written > 0) {
      pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + written;
      pieces[at].iov_len -= written;
    }
  }
  return 0;
}

}  // namespace zarn::constants::streamio
