/*
 * Opens blocking IPv4 connections to this machine and ties each descriptor to one TcpSocket.
 * Moving hands the descriptor over and leaves -1 behind, which close() and the destructor take as
 * nothing to do.
 */
#include "platform/Socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.hpp"

namespace platform {

namespace {

std::string addressText(const sockaddr_in& a) {
  char host[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

TcpSocket TcpSocket::connectLoopback(int port) {
  if (port < 0 || port > 65535) throw IOError("port out of range:" + std::to_string(port));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throwErrno("socket");
  // Owns the descriptor before connecting, so that a throw below closes it.
  TcpSocket s(fd, port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    throwErrno("Connecting to 127.0.0.1:" + std::to_string(port));
  }
  // Small writes go out without waiting for earlier ones to be acknowledged; a failure here is
  // ignored.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    port_ = o.port_;
    o.fd_ = -1;
  }
  return *this;
}

std::string TcpSocket::localAddress() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // After close() the descriptor is -1 and this gives "?", while remoteAddress() still answers
  // from the stored port.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "?";
  return addressText(a);
}

std::string TcpSocket::remoteAddress() const { return "127.0.0.1:" + std::to_string(port_); }

void TcpSocket::close() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
