#include "zarn/constants/InputRelay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.hpp"
#include "platform/Threads.hpp"

namespace zarn::constants {

namespace {

// Sends bytes, counting those that went out; false when the connection failed.
bool sendAll(int fd, const char* data, std::size_t size, std::size_t& sent) {
  while (sent < size) {
    // send() spares the process a SIGPIPE when the connection is closed; a pipe (in tests) takes write().
    ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data + sent, size - sent);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<InputRelay> InputRelay::create(int src) { return std::shared_ptr<InputRelay>(new InputRelay(src)); }

void InputRelay::attach(int connection) {
  const int own = ::fcntl(connection, F_DUPFD_CLOEXEC, 0);
  if (own < 0) platform::throwErrno("dup");
  bool start = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (attached_ >= 0) {
      lock.unlock();
      detach();
      lock.lock();
    }
    attached_ = own;
    ++generation_;
    start = !started_;
    started_ = true;
  }
  changed_.notify_all();
  if (start) {
    auto self = shared_from_this();
    platform::startDaemonThread("inPump", [self] { self->run(); });
  }
}

void InputRelay::detach() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (attached_ < 0) return;
  const int fd = attached_;
  attached_ = -1;
  if (sending_) {
    ::shutdown(fd, SHUT_RDWR);
    changed_.wait(lock, [this] { return !sending_; });
  }
  ::close(fd);
}

bool InputRelay::ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

bool InputRelay::waitForInput(bool terminal) const {
  while (true) {
    pollfd p{src_, POLLIN, 0};
    const int r = ::poll(&p, 1, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (p.revents & POLLNVAL) return false;
    // A terminal that hung up reads 0 bytes for ever; any other input shows its end in the read.
    if (terminal && (p.revents & POLLHUP) && !(p.revents & POLLIN)) return false;
    return true;
  }
}

int InputRelay::awaitConnection(std::unique_lock<std::mutex>& lock, std::uint64_t& generation) {
  changed_.wait(lock, [this] { return attached_ >= 0 && generation_ != failedGeneration_; });
  generation = generation_;
  return attached_;
}

void InputRelay::run() {
  std::unique_ptr<char[]> buffer(new char[BLOCK_SIZE]);
  const bool terminal = ::isatty(src_) == 1;
  std::size_t start = 0;  // the bytes read and not yet sent: buffer[start, end)
  std::size_t end = 0;
  while (true) {
    if (start == end) {
      if (!waitForInput(terminal)) break;
      {
        // Input is there, but it is read only for a run that can take it.
        std::unique_lock<std::mutex> lock(mutex_);
        std::uint64_t generation;
        awaitConnection(lock, generation);
      }
      const ssize_t n = ::read(src_, buffer.get(), BLOCK_SIZE);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        break;  // a failed read counts as the end of the input
      }
      if (n == 0) {
        if (terminal) continue;
        break;
      }
      start = 0;
      end = static_cast<std::size_t>(n);
    }
    int fd;
    std::uint64_t generation;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      fd = awaitConnection(lock, generation);
      sending_ = true;
    }
    std::size_t sent = 0;
    const bool ok = sendAll(fd, buffer.get() + start, end - start, sent);
    start += sent;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sending_ = false;
      if (!ok) failedGeneration_ = generation;
    }
    changed_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
}

}  // namespace zarn::constants
