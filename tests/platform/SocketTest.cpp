// Loopback connections and the kernel's record of their other side: who owns the socket at the other end of a
// connection, by either interface, and the check that a connection reaches a socket of the given user. The
// owner to compare with is passed in, so that the refusal is covered without a second user (the end-to-end
// tests play one when they run as root).

#include "platform/Socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/SocketTable.hpp"
#include "support/TestSupport.hpp"

namespace {

using platform::TcpSocket;
namespace sockets = platform::sockets;

// A listening socket on 127.0.0.1 of this process: IPv4, or dual-stack IPv6 bound to ::ffff:127.0.0.1.
class Listener {
 public:
  explicit Listener(bool ipv6, int port = 0) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (ipv6) {
      int zero = 0;
      ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(static_cast<std::uint16_t>(port));
      ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr);
      EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      socklen_t len = sizeof a;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin6_port);
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      socklen_t len = sizeof a;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
    }
    EXPECT_EQ(::listen(fd_, 4), 0);
  }
  ~Listener() { close(); }
  int port() const { return port_; }
  int accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

int localPort(const TcpSocket& s) { return std::stoi(s.localAddress().substr(s.localAddress().rfind(':') + 1)); }

sockets::Ends ends(int localPort, int remotePort) {
  sockets::Ends e;
  e.local.s_addr = htonl(INADDR_LOOPBACK);
  e.localPort = static_cast<std::uint16_t>(localPort);
  e.remote.s_addr = htonl(INADDR_LOOPBACK);
  e.remotePort = static_cast<std::uint16_t>(remotePort);
  return e;
}

using LookUp = std::optional<sockets::Record> (*)(const sockets::Ends&);

// Both sides of connections to an IPv4 and a dual-stack listener, in its accept queue and accepted, are this
// user's established sockets; ends that no connection has (while a socket listens on the local port) are none.
void expectEachSideFound(LookUp lookUp) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "dual-stack listener" : "IPv4 listener");
    Listener listener(ipv6);
    TcpSocket client = TcpSocket::connectLoopback(listener.port());
    const int clientPort = localPort(client);
    for (bool accepted : {false, true}) {
      SCOPED_TRACE(accepted ? "accepted" : "in the accept queue");
      const int server = accepted ? listener.accept() : -1;
      for (const auto& [name, side] : {std::pair{"the listener's side", ends(listener.port(), clientPort)},
                                       std::pair{"the client's side", ends(clientPort, listener.port())}}) {
        SCOPED_TRACE(name);
        const auto record = lookUp(side);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->owner, ::geteuid());
        EXPECT_EQ(record->state, TCP_ESTABLISHED);
        EXPECT_FALSE(record->closed);
      }
      if (server >= 0) ::close(server);
    }
  }
  Listener unused(false);
  EXPECT_FALSE(lookUp(ends(unused.port(), 1)));
}

TEST(SocketTable, NetlinkNamesTheOwnerOfEachSideOfAConnection) {
  try {
    sockets::lookUpByNetlink(ends(1, 1));
  } catch (const platform::IOError& e) {
    GTEST_SKIP() << "sock_diag cannot be used here (" << e.what()
                 << "): the lookup falls back to the tables, which the next test covers";
  }
  expectEachSideFound(&sockets::lookUpByNetlink);
}

TEST(SocketTable, TheTablesNameTheOwnerOfEachSideOfAConnection) { expectEachSideFound(&sockets::lookUpInProcNet); }

TEST(TcpSocket, AConnectionIsKeptOnlyWhenTheOtherEndIsTheUsers) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "dual-stack listener" : "IPv4 listener");
    Listener listener(ipv6);
    TcpSocket client = TcpSocket::connectLoopback(listener.port());
    EXPECT_EQ(testsupport::errorOf([&] { client.requirePeerOwnedBy(::geteuid()); }), "(no error)");
    const uid_t other = ::geteuid() + 1;
    const std::string refusal = testsupport::errorOf([&] {
      try {
        client.requirePeerOwnedBy(other);
      } catch (const platform::ForeignPeerError&) {
        throw;
      } catch (...) {
        ADD_FAILURE() << "not a ForeignPeerError";
        throw;
      }
    });
    EXPECT_EQ(refusal, "The socket at the other end of the connection to 127.0.0.1:" + std::to_string(listener.port()) +
                           " belongs to user " + std::to_string(::geteuid()) + ", not to user " +
                           std::to_string(other) + ": nothing was sent to it");
  }
}

// The check is about the other side of this very connection: once that has gone, a socket that listens on
// the port now (anyone's) does not stand in for it.
TEST(TcpSocket, AConnectionWhoseOtherEndIsGoneIsNoUsers) {
  auto listener = std::make_unique<Listener>(false);
  const int port = listener->port();
  TcpSocket client = TcpSocket::connectLoopback(port);
  listener.reset();  // the connection in its queue goes with it
  Listener successor(false, port);
  EXPECT_EQ(testsupport::errorOf([&] { client.requirePeerOwnedBy(::geteuid()); }),
            "No socket is at the other end of the connection to 127.0.0.1:" + std::to_string(port) + " any more");
}

}  // namespace
