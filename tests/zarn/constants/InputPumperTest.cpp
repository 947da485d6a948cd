/*
 * Exercises the pump that copies bytes from an input descriptor to a connection, on a second
 * thread where the test has to act meanwhile. With polling on, the end of the input goes unseen,
 * and the pump ends through `stop`, a failed write or a failed availability query; with polling
 * off, the read itself meets the end. The descriptors that the pump uses are closed by hand once
 * its run is over.
 */
#include "zarn/constants/InputPumper.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Errors.hpp"
#include "platform/Process.hpp"
#include "support/TestSupport.hpp"

namespace {

using zarn::constants::InputPumper;

// Runs as an initializer, before the tests. By default a write to a closed pipe or socket would
// kill the whole test process; with the signal ignored it returns an error instead.
const bool sigpipeIgnored = (::signal(SIGPIPE, SIG_IGN), true);

// Has no destructor, so each test closes what it opened. From `pipe`, `a` is the read end and `b`
// the write end.
struct Fds {
  int a = -1, b = -1;
  static Fds pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    return {fds[0], fds[1]};
  }
  static Fds socketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    return {fds[0], fds[1]};
  }
  // Takes the descriptor by reference and sets it to -1, so a second call on the same variable
  // does nothing.
  static void close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Reads exactly n bytes (or fails the test after a long wait).
std::string readBytes(int fd, std::size_t n) {
  std::string got;
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) break;
    char buf[4096];
    // Asks for no more than is still missing, so bytes beyond n stay in the stream for the next
    // call.
    ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

TEST(InputPumper, CopiesInputToTheConnectionWhilePolling) {
  Fds in = Fds::pipe(), conn = Fds::socketPair();
  InputPumper pumper(in.a, conn.a, true);
  std::thread thread([&] { pumper.run(); });
  std::string big(5000, 'x');  // more than one buffer
  platform::console::writeAll(in.b, "hello\n");
  EXPECT_EQ(readBytes(conn.b, 6), "hello\n");
  platform::console::writeAll(in.b, big);
  EXPECT_EQ(readBytes(conn.b, big.size()), big);
  // Input at its end is never noticed while polling: the pump goes on.
  Fds::close(in.b);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(pumper.running());
  // The join would hang without this, since the pump does not end by itself here.
  pumper.stop();
  thread.join();
  for (int* fd : {&in.a, &conn.a, &conn.b}) Fds::close(*fd);
}

TEST(InputPumper, NullDeviceNeverEndsThePumpWhilePolling) {
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  Fds conn = Fds::socketPair();
  // The null device reports nothing to read, so a polling pump does not get as far as the read
  // that would return the end.
  EXPECT_EQ(InputPumper::available(null), 0u);
  InputPumper pumper(null, conn.a, true);
  std::thread thread([&] { pumper.run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(pumper.running());
  pumper.stop();
  thread.join();

  // Without polling the read meets the end at once.
  InputPumper blocking(null, conn.a, false);
  blocking.run();
  EXPECT_FALSE(blocking.running());
  for (int* fd : {&null, &conn.a, &conn.b}) Fds::close(*fd);
}

TEST(InputPumper, StopsWhenTheDestinationIsClosedAndMoreInputArrives) {
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    Fds in = Fds::pipe(), dest = socket ? Fds::socketPair() : Fds::pipe();
    // A socket pair works both ways, but a pipe can be written only at `b`, so the ends swap
    // roles.
    int writeEnd = socket ? dest.a : dest.b, otherEnd = socket ? dest.b : dest.a;
    InputPumper pumper(in.a, writeEnd, true);
    std::thread thread([&] { pumper.run(); });
    // Closed before the input is written, so the other end is already gone when the pump tries to
    // send `lost`.
    Fds::close(otherEnd);
    platform::console::writeAll(in.b, "lost");
    thread.join();  // ends by itself
    EXPECT_FALSE(pumper.running());
    for (int* fd : {&in.a, &in.b, &writeEnd}) Fds::close(*fd);
  }
}

TEST(InputPumper, AvailableBytesOfAFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "input", "0123456789");
  int fd = ::open((dir / "input").c_str(), O_RDONLY | O_CLOEXEC);
  // Counts from the read position to the end of the file: 10 at first, and 6 once four bytes are
  // read.
  EXPECT_EQ(InputPumper::available(fd), 10u);
  char buf[4];
  ASSERT_EQ(::read(fd, buf, 4), 4);
  EXPECT_EQ(InputPumper::available(fd), 6u);
  ::close(fd);
}

TEST(InputPumper, FailedAvailabilityQueryEndsThePumpWithAFailure) {
  // Made before `closed` is released: a descriptor opened after that could take over the freed
  // number.
  Fds conn = Fds::socketPair();
  int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(closed);  // a descriptor number that is not open
  InputPumper pumper(closed, conn.a, true);
  // Runs on the test's own thread, as an exception leaving a `std::thread` would terminate the
  // process.
  EXPECT_THROW(pumper.run(), platform::StateError);
  for (int* fd : {&conn.a, &conn.b}) Fds::close(*fd);
}

}  // namespace
