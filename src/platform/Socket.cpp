#include "platform/Socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/Errors.hpp"
#include "platform/SocketTable.hpp"

namespace platform {

namespace {

// The other side of a connection that has just been made may still be finishing the handshake in the kernel
// (its record then has no owner yet): it is looked at again, for at most this long.
constexpr auto kHandshakeWait = std::chrono::seconds(2);

}  // namespace

TcpSocket TcpSocket::connectLoopback(int port) {
  // Without this test the cast to 16 bits below would wrap: 65616 would connect to port 80.
  if (port < 0 || port > 65535) throw IOError("port out of range:" + std::to_string(port));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throwErrno("socket");
  // From here the object owns the descriptor, so a throw below closes it through the destructor.
  TcpSocket s(fd, port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno == EINTR) continue;
    throwErrno("Connecting to 127.0.0.1:" + std::to_string(port));
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in local{};
  socklen_t len = sizeof local;
  // No bind came before, so the kernel chose the local port; requirePeerOwnedBy() needs it to
  // single out this connection.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) throwErrno("getsockname");
  s.localPort_ = ntohs(local.sin_port);
  return s;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    port_ = o.port_;
    localPort_ = o.localPort_;
    o.fd_ = -1;
  }
  return *this;
}

std::string TcpSocket::localAddress() const { return "127.0.0.1:" + std::to_string(localPort_); }

std::string TcpSocket::remoteAddress() const { return "127.0.0.1:" + std::to_string(port_); }

void TcpSocket::requirePeerOwnedBy(uid_t user) const {
  sockets::Ends otherSide;
  otherSide.local.s_addr = htonl(INADDR_LOOPBACK);
  // Ends are seen from the peer: connected from 40000 to 8080, this looks up local 8080, remote
  // 40000.
  otherSide.localPort = static_cast<std::uint16_t>(port_);
  otherSide.remote.s_addr = htonl(INADDR_LOOPBACK);
  otherSide.remotePort = static_cast<std::uint16_t>(localPort_);
  const std::string connection = "the connection to " + remoteAddress();
  const auto giveUp = std::chrono::steady_clock::now() + kHandshakeWait;
  while (true) {
    const std::optional<sockets::Record> record = sockets::lookUp(otherSide);
    // Tested before the owner, because a closed socket's record reports user 0 and would otherwise
    // match a check for that user.
    if (!record || record->closed) throw IOError("No socket is at the other end of " + connection + " any more");
    if (record->state != TCP_SYN_RECV) {
      if (record->owner == user) return;
      throw ForeignPeerError("The socket at the other end of " + connection + " belongs to user " +
                             std::to_string(record->owner) + ", not to user " + std::to_string(user) +
                             ": nothing was sent to it");
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      throw IOError("The other end of " + connection + " has not completed its handshake");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void TcpSocket::close() noexcept {
  // Lets the destructor run after an explicit close or a move without closing a descriptor number
  // since reused.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
