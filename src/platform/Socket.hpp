#pragma once
// TCP client connections to the loopback address.

#include <string>

namespace platform {

class TcpSocket {
 public:
  // Connects to 127.0.0.1 at the port (blocking). Fails with an IOError such as "Connection refused".
  static TcpSocket connectLoopback(int port);

  TcpSocket(TcpSocket&& o) noexcept : fd_(o.fd_), port_(o.port_) { o.fd_ = -1; }
  TcpSocket& operator=(TcpSocket&& o) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { close(); }

  int fd() const { return fd_; }
  // "127.0.0.1:<port>" of each end (the remote one is the address connected to).
  std::string localAddress() const;
  std::string remoteAddress() const;
  // Closes the connection (the descriptor is the only one: it is not inherited by child processes).
  // Failures are ignored.
  void close() noexcept;

 private:
  TcpSocket(int fd, int port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace platform
