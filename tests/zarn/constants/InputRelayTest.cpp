// The console relay of a client run on one thread: standard input goes to the connection of the run that is
// being relayed, a byte that an ended run did not take goes to the next one, nothing is read between runs,
// and the daemon's frames reach the console as they arrive while the input is waited for as well.

#include "zarn/constants/InputRelay.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Process.hpp"

namespace {

using zarn::constants::InputRelay;
using zarn::constants::ProxyStream;

const bool sigpipeIgnored = (::signal(SIGPIPE, SIG_IGN), true);

// Two connected descriptors, closed at the end of the test.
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
  void closeA() {
    if (a >= 0) ::close(a);
    a = -1;
  }
  void closeB() {
    if (b >= 0) ::close(b);
    b = -1;
  }
  ~Pair() {
    closeA();
    closeB();
  }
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

// What is readable now, without waiting.
std::string readNow(int fd) {
  std::string got;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return got;
    char buf[65536];
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) return got;
    got.append(buf, static_cast<std::size_t>(r));
  }
}

int readable(int fd) {
  int n = 0;
  ::ioctl(fd, FIONREAD, &n);
  return n;
}

const std::string kEndFrame("\x00\x00", 2);

// One client run: the relay over the connection's launcher end, writing the console into a pipe, on a thread
// of its own (as the launcher's main thread is), until the daemon end sends its end frame.
class RelayedRun {
 public:
  RelayedRun(InputRelay& relay, int connection)
      : pumper_(connection, console_.b, console_.b, std::make_shared<std::mutex>()),
        thread_([this, &relay, connection] { relay.relay(connection, pumper_); }) {}
  ~RelayedRun() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }
  int console() const { return console_.a; }
  const ProxyStream::Pumper& pumper() const { return pumper_; }

 private:
  Pair console_ = Pair::pipe();
  ProxyStream::Pumper pumper_;
  std::thread thread_;
};

TEST(InputRelay, ReadsOnlyWhileARunIsRelayedAndKeepsTheOrder) {
  Pair in = Pair::pipe(), first = Pair::sockets(), second = Pair::sockets();
  InputRelay relay(in.a);
  {
    RelayedRun run(relay, first.a);
    platform::console::writeAll(in.b, "one\n");
    EXPECT_EQ(readBytes(first.b, 4), "one\n");
    platform::console::writeAll(first.b, kEndFrame);
    run.join();
    EXPECT_TRUE(run.pumper().exitCodeSet());
  }
  // No run is relayed now: the input stays unread.
  platform::console::writeAll(in.b, "two\n");
  EXPECT_EQ(readable(in.a), 4);
  {
    RelayedRun run(relay, second.a);
    EXPECT_EQ(readBytes(second.b, 4), "two\n");
    platform::console::writeAll(second.b, kEndFrame);
  }
  // The first connection got nothing more, and was not closed or shut down by the relay.
  EXPECT_EQ(readNow(first.b), "");
  first.closeA();
  EXPECT_EQ(readBytes(first.b, 1), "");
}

TEST(InputRelay, BytesThatAnEndedRunDidNotTakeGoToTheNext) {
  Pair in = Pair::pipe(), stalled = Pair::sockets(), next = Pair::sockets();
  InputRelay relay(in.a);
  // Far more than the connection buffers: the run's daemon end does not read its input, as a task that
  // reads no input does not.
  std::string input;
  for (int i = 0; input.size() < 8u << 20; ++i) input += std::to_string(i) + "\n";
  std::thread writer([&] { platform::console::writeAll(in.b, input); });
  {
    RelayedRun run(relay, stalled.a);
    while (readable(stalled.b) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The output flows all the same while the input waits, and the run ends at its end frame.
    platform::console::writeAll(stalled.b, "\x03" "out" + kEndFrame);
    run.join();
    EXPECT_EQ(readBytes(run.console(), 3), "out");
    EXPECT_EQ(run.pumper().exitCode(), 0);
  }
  // What the relay had read but not yet sent when the run ended (none, when its last send happened to fit
  // the connection's buffers) is kept for the next run: nothing lost, nothing reordered.
  const std::string taken = readNow(stalled.b);
  std::string rest;
  {
    RelayedRun run(relay, next.a);
    rest = readBytes(next.b, input.size() - taken.size());
    platform::console::writeAll(next.b, kEndFrame);
  }
  writer.join();
  EXPECT_GT(taken.size(), 0u);
  EXPECT_LT(taken.size(), input.size());
  EXPECT_TRUE(taken + rest == input) << "bytes were lost or reordered: " << taken.size() << " + " << rest.size()
                                     << " of " << input.size();
}

TEST(InputRelay, AConnectionThatRefusesInputKeepsItForTheNextRun) {
  Pair in = Pair::pipe(), refusing = Pair::sockets(), next = Pair::sockets();
  InputRelay relay(in.a);
  ::shutdown(refusing.b, SHUT_RD);  // the daemon end takes no input: sending to it fails
  platform::console::writeAll(in.b, "kept");
  {
    RelayedRun run(relay, refusing.a);
    platform::console::writeAll(refusing.b, "\x02" "ok" + kEndFrame);
    run.join();
    EXPECT_EQ(readBytes(run.console(), 2), "ok");
  }
  {
    RelayedRun run(relay, next.a);
    EXPECT_EQ(readBytes(next.b, 4), "kept");
    platform::console::writeAll(next.b, kEndFrame);
  }
}

TEST(InputRelay, TheEndOfTheInputEndsTheReadsButNotTheConnection) {
  Pair in = Pair::pipe(), conn = Pair::sockets();
  InputRelay relay(in.a);
  platform::console::writeAll(in.b, "last");
  in.closeB();
  {
    RelayedRun run(relay, conn.a);
    EXPECT_EQ(readBytes(conn.b, 4), "last");
    platform::console::writeAll(conn.b, kEndFrame);
  }
  EXPECT_TRUE(relay.ended());
  // No end-of-input signal: the connection is neither shut down nor closed.
  pollfd p{conn.b, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST(InputRelay, EveryPayloadIsOnTheConsoleBeforeTheRelayWaitsAgain) {
  // Standard input stays open and silent, so the relay waits for it and for the connection at once.
  Pair in = Pair::pipe(), conn = Pair::sockets();
  InputRelay relay(in.a);
  RelayedRun run(relay, conn.a);
  platform::console::writeAll(conn.b, std::string("\x02" "hi" "\x01" "!" "\x05" "pa", 8));
  EXPECT_EQ(readBytes(run.console(), 3), "hi!");
  platform::console::writeAll(conn.b, "rts" + kEndFrame);
  run.join();
  EXPECT_EQ(readBytes(run.console(), 5), "parts");
  EXPECT_TRUE(run.pumper().exitCodeSet());
  EXPECT_FALSE(relay.ended());
}

}  // namespace
