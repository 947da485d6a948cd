#pragma once
// The kernel's record of a TCP socket of this machine, found by its two ends: the user that owns it and its
// state. Linux keeps one such record for each side of every connection, so the record of the other side of a
// connection that this process holds names the user at the other end of exactly that connection (an accepted
// connection belongs to the owner of the listening socket that took it).

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace platform::sockets {

// The two ends of an IPv4 connection as seen from the socket looked up (ports in host order).
struct Ends {
  in_addr local{};
  std::uint16_t localPort = 0;
  in_addr remote{};
  std::uint16_t remotePort = 0;
};

struct Record {
  uid_t owner = 0;
  int state = 0;  // TCP_ESTABLISHED, TCP_SYN_RECV, ... of <netinet/tcp.h>
  // The kernel's short record of a socket that has been closed (TIME_WAIT): it has no owner any more (the
  // system reports user 0).
  bool closed = false;
};

// One exact lookup through the sock_diag netlink interface. None when the kernel has no socket with these ends
// (also when a socket listens on the local port: the kernel's answer then, which is no socket of these ends;
// and the answer of a kernel without the TCP part of that interface). Throws IOError when the interface
// cannot be used at all.
std::optional<Record> lookUpByNetlink(const Ends& ends);

// A scan of /proc/net/tcp, then /proc/net/tcp6 (where the ends of a dual-stack socket are ::ffff:a.b.c.d).
// None when no line has these ends. Throws IOError when neither table can be read.
std::optional<Record> lookUpInProcNet(const Ends& ends);

// The netlink lookup, and the scan when that finds nothing or cannot be used.
std::optional<Record> lookUp(const Ends& ends);

}  // namespace platform::sockets
