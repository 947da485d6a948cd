#include "platform/SocketTable.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Descriptor.hpp"
#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Text.hpp"

namespace platform::sockets {

namespace {

// The timer value that the kernel gives its short records of closed sockets, in both interfaces.
constexpr int kTimeWaitTimer = 3;

// An end as /proc/net/tcp{,6} writes it: each 32-bit word of the address as a number in the machine's byte
// order, in upper-case hexadecimal, then a colon and the port.
std::string endText(const unsigned char* address, std::size_t words, std::uint16_t port) {
  std::string text;
  char piece[16];
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word;
    std::memcpy(&word, address + 4 * i, 4);
    std::snprintf(piece, sizeof piece, "%08X", word);
    text += piece;
  }
  std::snprintf(piece, sizeof piece, ":%04X", port);
  return text + piece;
}

std::string endText4(const in_addr& address, std::uint16_t port) {
  return endText(reinterpret_cast<const unsigned char*>(&address.s_addr), 1, port);
}

// ::ffff:a.b.c.d
std::string endText6(const in_addr& address, std::uint16_t port) {
  unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  std::memcpy(mapped + 12, &address.s_addr, 4);
  return endText(mapped, 4, port);
}

// A whole field of a table as a number of the base.
template <typename Number>
std::optional<Number> fieldNumber(std::string_view field, int base) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The line of the table with these ends:
//   sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
std::optional<Record> findInTable(std::string_view table, const std::string& local, const std::string& remote) {
  for (std::string_view line : text::split(table, '\n')) {
    std::vector<std::string_view> fields;
    for (std::string_view f : text::split(line, ' ')) {
      if (!f.empty()) fields.push_back(f);
    }
    if (fields.size() < 8 || fields[1] != local || fields[2] != remote) continue;
    const auto state = fieldNumber<int>(fields[3], 16);
    const auto timer = fieldNumber<int>(fields[5].substr(0, fields[5].find(':')), 16);
    const auto uid = fieldNumber<uid_t>(fields[7], 10);
    if (!state || !timer || !uid) throw IOError("Unreadable line of the socket table: " + std::string(line));
    return Record{*uid, *state, *timer == kTimeWaitTimer};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Record> lookUpByNetlink(const Ends& ends) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) throwErrno("sock_diag socket");
  Descriptor guard(fd);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  inet_diag_req_v2& r = message.request;
  r.sdiag_family = AF_INET;
  r.sdiag_protocol = IPPROTO_TCP;
  r.idiag_states = ~0u;
  r.id.idiag_sport = htons(ends.localPort);
  r.id.idiag_dport = htons(ends.remotePort);
  r.id.idiag_src[0] = ends.local.s_addr;
  r.id.idiag_dst[0] = ends.remote.s_addr;
  r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  while (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    if (errno != EINTR) throwErrno("sock_diag request");
  }

  // The kernel answers at once: one socket's record, or an error.
  alignas(nlmsghdr) char answer[8192];
  ssize_t n;
  while ((n = ::recv(fd, answer, sizeof answer, 0)) < 0) {
    if (errno != EINTR) throwErrno("sock_diag answer");
  }
  const auto total = static_cast<std::size_t>(n);
  for (std::size_t at = 0; at + sizeof(nlmsghdr) <= total;) {
    const auto* h = reinterpret_cast<const nlmsghdr*>(answer + at);
    if (h->nlmsg_len < sizeof(nlmsghdr) || at + h->nlmsg_len > total) break;
    if (h->nlmsg_type == NLMSG_ERROR) {
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      if (error->error == -ENOENT) return std::nullopt;
      throwErrno("sock_diag", -error->error);
    }
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // Without a connection of these ends the kernel answers with the socket listening on the local port:
      // not the one asked for.
      if (m->id.idiag_dport != htons(ends.remotePort) || m->id.idiag_sport != htons(ends.localPort)) {
        return std::nullopt;
      }
      return Record{static_cast<uid_t>(m->idiag_uid), m->idiag_state, m->idiag_timer == kTimeWaitTimer};
    }
    at += NLMSG_ALIGN(h->nlmsg_len);
  }
  throw IOError("sock_diag: an answer without a socket's record");
}

std::optional<Record> lookUpInProcNet(const Ends& ends) {
  // The tables are the kernel's own text: no limit needed beyond what memory allows.
  const std::optional<std::string> tcp = files::readIfExists("/proc/net/tcp");
  if (tcp) {
    if (auto r = findInTable(*tcp, endText4(ends.local, ends.localPort), endText4(ends.remote, ends.remotePort))) {
      return r;
    }
  }
  const std::optional<std::string> tcp6 = files::readIfExists("/proc/net/tcp6");
  if (!tcp && !tcp6) throw IOError("/proc/net/tcp: " + std::string(std::strerror(ENOENT)));
  if (!tcp6) return std::nullopt;
  return findInTable(*tcp6, endText6(ends.local, ends.localPort), endText6(ends.remote, ends.remotePort));
}

std::optional<Record> lookUp(const Ends& ends) {
  try {
    if (auto r = lookUpByNetlink(ends)) return r;
  } catch (const IOError&) {
    // A system without the interface (a sandbox, say): the tables answer the same question.
  }
  return lookUpInProcNet(ends);
}

}  // namespace platform::sockets
