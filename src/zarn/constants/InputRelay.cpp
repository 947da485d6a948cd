#include "zarn/constants/InputRelay.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Console.hpp"

namespace zarn::constants {

void InputRelay::readInput(short events) {
  if (events & POLLNVAL) {
    ended_ = true;
    return;
  }
  if (terminal_ < 0) terminal_ = platform::console::isTerminal(src_) ? 1 : 0;
  // A terminal that hung up reads 0 bytes for ever; any other input shows its end in the read.
  if (terminal_ && (events & POLLHUP) && !(events & POLLIN)) {
    ended_ = true;
    return;
  }
  if (!buffer_) buffer_.reset(new char[BLOCK_SIZE]);
  const ssize_t n = ::read(src_, buffer_.get(), BLOCK_SIZE);
  if (n < 0) {
    // Anything but a pause counts as the end of the input.
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) ended_ = true;
    return;
  }
  if (n == 0) {
    if (!terminal_) ended_ = true;
    return;
  }
  start_ = 0;
  end_ = static_cast<std::size_t>(n);
}

bool InputRelay::sendSome(int connection) {
  // MSG_NOSIGNAL spares the process a SIGPIPE when the daemon has closed the connection; MSG_DONTWAIT keeps
  // the output flowing while the daemon does not read its input. A pipe (in tests) takes write().
  ssize_t n = ::send(connection, buffer_.get() + start_, end_ - start_, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0 && errno == ENOTSOCK) n = ::write(connection, buffer_.get() + start_, end_ - start_);
  if (n >= 0) {
    start_ += static_cast<std::size_t>(n);
    return true;
  }
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}

void InputRelay::relay(int connection, ProxyStream::Pumper& output) {
  bool takesInput = true;  // the connection has not refused input
  while (true) {
    const bool sending = takesInput && start_ < end_;
    const bool reading = takesInput && start_ == end_ && !ended_;
    if (!sending && !reading) {
      // Only the output is left: its plain reads wait for it.
      output.run();
      return;
    }
    pollfd fds[2] = {{connection, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
                     {reading ? src_ : -1, POLLIN, 0}};  // a negative descriptor is not polled
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      takesInput = false;  // cannot wait for both: the output goes on alone
      continue;
    }
    if (fds[1].revents != 0) readInput(fds[1].revents);
    if (sending && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) && !sendSome(connection)) takesInput = false;
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) && !output.step()) return;
  }
}

}  // namespace zarn::constants
