#pragma once
// TCP client connections to the loopback address.

#include <sys/types.h>

#include <string>

#include "platform/Errors.hpp"

namespace platform {

// The socket at the other end of a connection belongs to another user than the one required.
class ForeignPeerError : public IOError {
 public:
  using IOError::IOError;
};

class TcpSocket {
 public:
  // Connects to 127.0.0.1 at the port (blocking). Fails with an IOError such as "Connection refused".
  static TcpSocket connectLoopback(int port);

  TcpSocket(TcpSocket&& o) noexcept : fd_(o.fd_), port_(o.port_), localPort_(o.localPort_) { o.fd_ = -1; }
  TcpSocket& operator=(TcpSocket&& o) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  ~TcpSocket() { close(); }

  int fd() const { return fd_; }
  // "127.0.0.1:<port>" of each end (the remote one is the address connected to).
  std::string localAddress() const;
  std::string remoteAddress() const;

  // Anyone on the machine may listen on a loopback port, so before a byte goes out: fails unless the socket at
  // the other end belongs to the user. The socket looked up is the kernel's record of the other side of exactly
  // this connection (an accepted connection belongs to whoever made the listening socket that took it), so the
  // answer cannot be about another socket that holds the port now. A ForeignPeerError names both users and the
  // port; an IOError tells that the other end is gone or that the system cannot tell.
  void requirePeerOwnedBy(uid_t user) const;

  // Closes the connection (the descriptor is the only one: it is not inherited by child processes).
  // Failures are ignored.
  void close() noexcept;

 private:
  TcpSocket(int fd, int port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  int port_ = 0;
  int localPort_ = 0;
};

}  // namespace platform
