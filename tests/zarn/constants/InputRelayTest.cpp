// The input relay: standard input goes to the connection that is attached, and a byte that an ended
// connection could not take goes to the next one; nothing is read while none is attached.

#include "zarn/constants/InputRelay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Console.hpp"

namespace {

using zarn::constants::InputRelay;

struct Pair {
  int a = -1;
  int b = -1;
  static Pair pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    return {fds[0], fds[1]};
  }
  static Pair sockets() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    return {fds[0], fds[1]};
  }
  // The relay's objects may outlive a test (its thread is a daemon thread): the descriptors stay open.
};

// Reads exactly n bytes, or what came before the stream ended or a long wait passed.
std::string readBytes(int fd, std::size_t n) {
  std::string got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) break;
    char buf[65536];
    ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

std::string readToEnd(int fd) { return readBytes(fd, static_cast<std::size_t>(-1)); }

int readable(int fd) {
  int n = 0;
  ::ioctl(fd, FIONREAD, &n);
  return n;
}

TEST(InputRelay, ReadsOnlyForAnAttachedConnectionAndKeepsTheOrder) {
  Pair in = Pair::pipe(), first = Pair::sockets(), second = Pair::sockets();
  auto relay = InputRelay::create(in.a);
  relay->attach(first.a);
  platform::console::writeAll(in.b, "one\n");
  EXPECT_EQ(readBytes(first.b, 4), "one\n");
  relay->detach();
  // Nothing takes input now: it stays unread.
  platform::console::writeAll(in.b, "two\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(readable(in.a), 4);
  relay->attach(second.a);
  EXPECT_EQ(readBytes(second.b, 4), "two\n");
  // The first connection got nothing more, and was not closed by the relay: its peer end stays open.
  EXPECT_EQ(readable(first.b), 0);
  ::close(first.a);
  EXPECT_EQ(readToEnd(first.b), "");
  relay->detach();
}

TEST(InputRelay, BytesThatAnEndedConnectionDidNotTakeGoToTheNext) {
  Pair in = Pair::pipe(), stalled = Pair::sockets(), next = Pair::sockets();
  auto relay = InputRelay::create(in.a);
  relay->attach(stalled.a);
  // Far more than the connection buffers: the relay's send blocks, as when the run no longer reads input.
  std::string input;
  for (int i = 0; input.size() < 8u << 20; ++i) input += std::to_string(i) + "\n";
  std::thread writer([&] { platform::console::writeAll(in.b, input); });
  while (readable(stalled.b) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  relay->detach();  // the run is over: the send under way is cut short
  ::close(stalled.a);
  const std::string taken = readToEnd(stalled.b);
  relay->attach(next.a);
  const std::string rest = readBytes(next.b, input.size() - taken.size());
  writer.join();
  EXPECT_GT(taken.size(), 0u);
  EXPECT_LT(taken.size(), input.size());
  EXPECT_TRUE(taken + rest == input) << "bytes were lost or reordered: " << taken.size() << " + " << rest.size()
                                     << " of " << input.size();
  relay->detach();
}

TEST(InputRelay, TheEndOfTheInputEndsTheReadsButNotTheConnection) {
  Pair in = Pair::pipe(), conn = Pair::sockets();
  auto relay = InputRelay::create(in.a);
  relay->attach(conn.a);
  platform::console::writeAll(in.b, "last");
  ::close(in.b);
  EXPECT_EQ(readBytes(conn.b, 4), "last");
  for (int i = 0; i < 60000 && !relay->ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(relay->ended());
  // No end-of-input signal: the connection is neither shut down nor closed.
  pollfd p{conn.b, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  relay->detach();
}

}  // namespace
