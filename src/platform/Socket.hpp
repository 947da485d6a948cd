#pragma once
// TCP client connections to the loopback address.

#include <string>

namespace platform {

class TcpSocket {
 public:
  // Connects to 127.0.0.1 at the port (blocking). Fails with an IOError such as "Connection refused".
  static TcpSocket connectLoopback(int port);

  TcpSocket(TcpSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  TcpSocket& operator=(TcpSocket&& o) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { close(); }

  int fd() const { return fd_; }
  // "127.0.0.1:<port>" of each end.
  std::string localAddress() const;
  std::string remoteAddress() const;
  // Shuts both directions down (so that other users of a duplicate descriptor see the end) and closes.
  // Failures are ignored.
  void close() noexcept;

 private:
  explicit TcpSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
