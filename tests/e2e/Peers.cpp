/*
 * Gives the tests peers on the loopback interface that run as separate processes, so that a peer
 * can belong to another user. The test side starts a helper in a child mode of the test program,
 * passes its settings in environment variables and reads its answers from a pipe. One helper
 * listens and records what it is sent until its standard input closes; the other sends a daemon
 * one request and returns the reply. Each helper takes its user id before it opens a socket,
 * because the socket's owner is what the daemon or launcher can look up.
 */
#include "e2e/Peers.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "e2e/Project.hpp"
#include "platform/Console.hpp"
#include "platform/Environment.hpp"
#include "support/ChildModes.hpp"
#include "zarn/client/ClientInitData.hpp"

namespace e2e {

namespace {

constexpr const char* kPortVariable = "ZARN_TEST_PEER_PORT";
constexpr const char* kIpv6Variable = "ZARN_TEST_PEER_IPV6";
constexpr const char* kUidVariable = "ZARN_TEST_PEER_UID";
constexpr const char* kArgsVariable = "ZARN_TEST_PEER_ARGS";
// Joins the arguments into one variable. An argument that contains this character would arrive as
// two.
constexpr char kArgSeparator = '\x1f';

// Becomes the user of ZARN_TEST_PEER_UID, if set. False when the system refuses.
bool takeUserFromEnvironment() {
  const auto uid = platform::env::get(kUidVariable);
  if (!uid) return true;
  const auto id = static_cast<uid_t>(std::stoul(*uid));
  // The order is fixed: once setuid has given up root, the process may no longer change its groups
  // or group id.
  return ::setgroups(0, nullptr) == 0 && ::setgid(id) == 0 && ::setuid(id) == 0 && ::geteuid() == id;
}

// An unset variable gives 0, which as a port to listen on lets the system choose a free one.
int envInt(const char* name) {
  const auto value = platform::env::get(name);
  return value ? std::stoi(*value) : 0;
}

void say(const std::string& text) { platform::console::writeAll(1, text); }

// 127.0.0.1, or ::ffff:127.0.0.1 on a dual-stack IPv6 socket, at the port.
int listenOnLoopback(int port, bool ipv6) {
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (ipv6) {
    // Must be switched off before bind, as an IPv6-only socket cannot take an IPv4-mapped address.
    int zero = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0 || ::listen(fd, 16) != 0) return -1;
  return fd;
}

// Asks the socket itself, since the requested port may have been 0.
int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                                       : reinterpret_cast<sockaddr_in&>(a).sin_port);
}

// Appends what can be read now without waiting; false at the end of the stream.
bool readAvailable(int fd, std::string& into) {
  char buffer[65536];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Nothing more to read for now, or an interruption, keeps the connection; the end of the
    // stream (0) or another error gives false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

// The timeout holds for each wait, not for the whole call. A timeout, the end of the stream or an
// error gives fewer than n bytes. It never reads past n: for 100000 bytes, a full first read of
// 65536 leaves at most 34464 for the next.
std::string bytesWithin(int fd, std::size_t n, int timeoutMillis) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMillis) != 1) break;
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, n - bytes.size()));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

platform::Process startHelper(const std::string& mode, const std::map<std::string, std::string>& variables) {
  platform::ProcessSpec spec;
  spec.argv = testsupport::childModeCommand(mode);
  auto environment = platform::env::all();
  // The given variables replace inherited ones of the same name.
  for (const auto& [k, v] : variables) environment[k] = v;
  spec.environment = environment;
  spec.in = platform::Redirect::pipe();
  spec.out = platform::Redirect::pipe();
  spec.err = platform::Redirect::inherit();
  return platform::Process::start(spec);
}

std::map<std::string, std::string> userVariable(std::optional<uid_t> asUid) {
  if (!asUid) return {};
  return {{kUidVariable, std::to_string(*asUid)}};
}

}  // namespace

// Prints "port <n>", then takes connections and what comes on them until its standard input ends; then
// prints "connections <n> bytes <m>" and the m bytes.
ZARN_TEST_CHILD_MODE(SilentListener) {
  if (!takeUserFromEnvironment()) {
    say("error cannot take the user id\n");
    return 1;
  }
  // Made after the user id is taken: the socket is that user's.
  const int socket = listenOnLoopback(envInt(kPortVariable), platform::env::get(kIpv6Variable).has_value());
  if (socket < 0) {
    say("error " + std::string(std::strerror(errno)) + "\n");
    return 1;
  }
  say("port " + std::to_string(boundPort(socket)) + "\n");
  std::vector<int> connections;
  std::string received;
  while (true) {
    // Standard input and the listening socket keep places 0 and 1, which the checks below rely on;
    // connections start at 2.
    std::vector<pollfd> fds{{0, POLLIN, 0}, {socket, POLLIN, 0}};
    for (int c : connections) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      const int c = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) connections.push_back(c);
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents && !readAvailable(fds[i].fd, received)) {
        // The other side is done; keep the descriptor so that it is counted, but poll it no more.
        fds[i].fd = -1;
      }
    }
    // Tests for any event because a closed pipe may report POLLHUP without POLLIN. It comes last,
    // so that input seen in the same round is taken first.
    if (fds[0].revents) break;  // told to stop
  }
  // What is still queued: connections made and bytes sent before the stop.
  ::fcntl(socket, F_SETFL, O_NONBLOCK);
  // The socket no longer blocks, so accept4 fails once the queue is empty and the loop ends.
  for (int c; (c = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) connections.push_back(c);
  for (int c : connections) readAvailable(c, received);
  // The length goes first because the received bytes may themselves contain newlines.
  say("connections " + std::to_string(connections.size()) + " bytes " + std::to_string(received.size()) + "\n");
  say(received);
  return 0;
}

// Connects to the port, sends an initialisation message with the arguments and prints "connected <0|1>" and
// the bytes of the answer.
ZARN_TEST_CHILD_MODE(AskDaemon) {
  if (!takeUserFromEnvironment()) return 1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A daemon that neither answers nor closes must not hold the test for ever.
  timeval bound{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(envInt(kPortVariable)));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    say("connected 0\n");
    return 0;
  }
  zarn::client::ClientInitData init;
  init.clientZarnVersion = "0";
  // "info", the separator and "x" give two arguments: the first character opens one, and the
  // separator opens the next without being stored.
  for (const auto& piece : platform::env::get(kArgsVariable).value_or("")) {
    if (init.args.empty() || piece == kArgSeparator) init.args.emplace_back();
    if (piece != kArgSeparator) init.args.back() += piece;
  }
  zarn::client::BufferedFdSink out(fd);
  init.write(out);
  std::string answer;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    // The receive timeout set above ends here too, keeping what has arrived so far.
    if (n < 0) break;  // reset: the daemon dropped the connection with input unread
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  say("connected 1\n");
  say(answer);
  return 0;
}

bool canPlayStranger() { return ::geteuid() == 0; }

// A pidfd becomes readable when its process ends, and unlike waitpid this works for processes that
// are not children. ESRCH means it had already gone; other failures to open give false.
bool waitUntilGone(pid_t pid, int timeoutMillis) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const bool gone = ::poll(&p, 1, timeoutMillis) == 1;
  ::close(fd);
  return gone;
}

// The helper prints its port after listen has succeeded, so callers can connect as soon as the
// constructor returns.
SilentListener::SilentListener(int port, bool ipv6, std::optional<uid_t> asUid)
    : helper_([&] {
        auto variables = userVariable(asUid);
        variables[kPortVariable] = std::to_string(port);
        if (ipv6) variables[kIpv6Variable] = "1";
        return startHelper("SilentListener", variables);
      }()) {
  const auto line = readLineWithin(helper_.stdoutFd(), 60000);
  if (!line || line->rfind("port ", 0) != 0) {
    throw std::runtime_error("the listener did not start: " + line.value_or("(nothing)"));
  }
  port_ = std::stoi(line->substr(5));
}

SilentListener::~SilentListener() {
  // Without stop() the helper still waits on its open standard input, and waitFor would block
  // unless it is killed first.
  if (helper_.isAlive()) ::kill(helper_.pid(), SIGKILL);
  helper_.waitFor();
}

SilentListener::Received SilentListener::stop() {
  // Closing the pipe is the signal to stop; the helper gives its account only after it.
  helper_.closeStdin();
  Received r;
  const auto line = readLineWithin(helper_.stdoutFd(), 60000);
  int connections = 0;
  std::size_t bytes = 0;
  if (!line || std::sscanf(line->c_str(), "connections %d bytes %zu", &connections, &bytes) != 2) {
    throw std::runtime_error("the listener gave no account: " + line.value_or("(nothing)"));
  }
  r.connections = connections;
  // Read before waitFor: a helper with more output than the pipe holds cannot exit until someone
  // reads it. This also relies on readLineWithin leaving the bytes after the newline unread.
  r.bytes = bytesWithin(helper_.stdoutFd(), bytes, 60000);
  helper_.waitFor();
  return r;
}

DaemonAnswer askDaemon(int port, const std::vector<std::string>& args, std::optional<uid_t> asUid) {
  auto variables = userVariable(asUid);
  variables[kPortVariable] = std::to_string(port);
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? std::string(1, kArgSeparator) : "") + args[i];
  variables[kArgsVariable] = joined;
  platform::Process helper = startHelper("AskDaemon", variables);
  helper.closeStdin();
  DaemonAnswer answer;
  const auto line = readLineWithin(helper.stdoutFd(), 60000);
  // No line at all compares unequal as well, so a helper that could not take the user id also
  // counts as not connected.
  answer.connected = line == "connected 1";
  answer.bytes = platform::readAllFd(helper.stdoutFd());
  helper.waitFor();
  return answer;
}

}  // namespace e2e
