// The launcher against a daemon played by the test itself: answers that the stand-in engine never gives.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "e2e/Project.hpp"
#include "zarn/client/ProcessInfo.hpp"

namespace {

using e2e::Project;

// Holds daemonLock for this test process and serves one connection: reads the initialisation message, then
// answers with the given bytes and closes.
class FakeDaemon {
 public:
  // The socket is listening before the port file is written, so a launcher that connects at once
  // waits in the backlog until the thread accepts it. The thread starts last, when everything it
  // uses is set.
  FakeDaemon(const Project& p, std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    // The port was left at zero, which lets the kernel pick a free one. The real number has to be
    // read back before it can be published in socketPort.
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    // The lock names this process with its true start time. With any other time the launcher would
    // count the lock as free and start an engine of its own.
    const auto start = zarn::client::ProcessInfo::startTimeMillis(::getpid());
    testsupport::writeFile(p.daemonDir() / "daemonLock", std::to_string(::getpid()) + ":" + std::to_string(*start));
    testsupport::writeFile(p.daemonDir() / "processId", std::to_string(::getpid()));
    testsupport::writeFile(p.daemonDir() / "socketPort", std::to_string(ntohs(addr.sin_port)));
    server_ = std::thread([this] { serve(); });
  }
  // Shutting down the listener wakes a thread that is still blocked in accept, so the join also
  // returns when no launcher ever connected.
  ~FakeDaemon() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    server_.join();
  }

 private:
  // A single read may deliver fewer bytes than asked for, so it repeats until n have arrived. On
  // end of stream or an error it returns false and leaves the target untouched.
  bool readExactly(int fd, std::size_t n, std::string* into = nullptr) {
    std::string buf(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd, buf.data() + got, n - got);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    if (into) *into = buf;
    return true;
  }
  // Four bytes with the highest first, so 00 00 01 02 gives 258. The casts to unsigned char keep
  // bytes above 127 from being sign-extended. A short read gives -1, which callers treat like an
  // empty length.
  std::int32_t readInt(int fd) {
    std::string b;
    if (!readExactly(fd, 4, &b)) return -1;
    return static_cast<std::int32_t>((static_cast<unsigned char>(b[0]) << 24) | (static_cast<unsigned char>(b[1]) << 16) |
                                     (static_cast<unsigned char>(b[2]) << 8) | static_cast<unsigned char>(b[3]));
  }
  void readText(int fd) {
    std::int32_t n = readInt(fd);
    if (n > 0) readExactly(fd, static_cast<std::size_t>(n));
  }
  // The reads must follow the order of the message exactly, since each length is found only after
  // the field before it has been consumed. A count of zero or -1 ends its loop at once.
  void serve() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    readExactly(fd, 1);  // interactive
    readText(fd);        // version
    readText(fd);        // Java home
    for (std::int32_t n = readInt(fd); n > 0; --n) readText(fd);         // arguments
    for (int map = 0; map < 2; ++map) {
      for (std::int32_t n = readInt(fd); n > 0; --n) readText(fd), readText(fd);  // environment, properties
    }
    ::write(fd, answer_.data(), answer_.size());
    ::shutdown(fd, SHUT_WR);
    // Reading on until the launcher closes its side matters: closing a socket with unread input
    // can make TCP reset the connection and lose the answer before it is read.
    char drain[256];
    while (::read(fd, drain, sizeof drain) > 0) {
    }
    ::close(fd);
  }

  std::string answer_;
  int listener_ = -1;
  std::thread server_;
};

TEST(FakeDaemon, AnEndFrameWithoutItsCodeByteEndsWith255) {
  Project p;
  // 01 announces one byte of standard output, "A", and 00 opens the end frame, whose code byte is
  // left out. The length 3 is explicit because the text contains a zero byte, and the literal is
  // split so that "A" is not read as part of the hex escape.
  FakeDaemon daemon(p, std::string("\x01" "A" "\x00", 3));
  auto r = p.zarn({"anything"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(r.out, "A");
}

TEST(FakeDaemon, AStreamWithoutAnEndFrameIsAFailureOfTheLauncher) {
  Project p;
  // 02 announces two bytes for standard output. FF is -1 as a signed byte: the sign selects
  // standard error and the magnitude gives one byte, "!". Then the stream stops without an end
  // frame.
  FakeDaemon daemon(p, std::string("\x02" "ok" "\xFF" "!", 5));
  auto r = p.zarn({"anything"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ok");
  // The relayed "!" has no newline, so the launcher's own message follows it directly.
  EXPECT_EQ(r.err, "!Zarn launcher failed. See out/zarn-launcher-error.log for details.\n");
  const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
  EXPECT_NE(log.find("Exit code not set on server exit"), std::string::npos) << log;
  EXPECT_NE(log.find("Z The daemon lock is not available, there is already a server running.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Z Read PID: " + std::to_string(::getpid()) + "\n"), std::string::npos) << log;
}

}  // namespace
