/*
 * Feeds framed bytes to the pump that splits a connection into standard output, standard error and
 * an exit code. A header byte of 0x01 to 0x7E announces that many output bytes, 0x80 to 0xFF
 * announces 256 minus its value in error bytes, 0x7F is a heartbeat without payload, and 0x00 is
 * followed by the exit code and ends the run. The tests stand at both sides, writing frames into a
 * pipe or socket and reading what comes out, and they close the output write ends after the run so
 * that the readers meet their end.
 */
#include "zarn/constants/ProxyStream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "platform/Console.hpp"
#include "platform/Process.hpp"

namespace {

using zarn::constants::ProxyStream;

// The closed-console test depends on this: the write must fail with an error instead of ending the
// process.
const bool sigpipeIgnored = (::signal(SIGPIPE, SIG_IGN), true);

// Owns both ends and closes what is still open when it goes out of scope. Must not be copied, or
// two objects would close the same descriptors.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

struct Outcome {
  std::string out, err;
  bool exitCodeSet;
  int exitCode;
};

// Runs the pump over the bytes (the connection then ends) and collects what reached each stream.
Outcome pump(const std::string& bytes) {
  Pipe src, out, err;
  // Needs its own thread because a pipe holds a limited amount: writing everything before the pump
  // runs could block forever. Closing the write end gives the pump its end of stream.
  std::thread feeder([&] {
    platform::console::writeAll(src.write, bytes);
    src.closeWrite();
  });
  std::string gotOut, gotErr;
  // Both outputs are drained while the pump runs, or a full pipe would block the pump and with it
  // the test.
  std::thread outReader([&] { gotOut = platform::readAllFd(out.read); });
  std::thread errReader([&] { gotErr = platform::readAllFd(err.read); });
  ProxyStream::Pumper pumper(src.read, out.write, err.write, std::make_shared<std::mutex>());
  pumper.run();
  feeder.join();
  // A reader sees the end only when no write end is open, so these closes must come before the
  // reader joins.
  out.closeWrite();
  err.closeWrite();
  outReader.join();
  errReader.join();
  return {gotOut, gotErr, pumper.exitCodeSet(), pumper.exitCode()};
}

// Takes numbers so that zero bytes survive; a string built from a plain literal would stop at the
// first one.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(Pumper, FramesOfTheTable) {
  struct Case {
    std::string name, input, out, err;
    bool exitCodeSet;
    int exitCode;
  };
  const std::string err128(128, 'e');
  // A header of 0xFE means 256 - 254 = 2 error bytes, here `b` and `c`. An end frame without its
  // code byte still counts as set, with -1, while the code 0xFF reads as 255. A payload cut off by
  // the end of the stream is dropped whole: 0x05 followed by two bytes writes nothing.
  const Case cases[] = {
      {"output then end frame", bytes({0x01, 0x41, 0x00, 0x2A}), "A", "", true, 42},
      {"largest error frame", "\x80" + err128, "", err128, false, 0},
      {"smallest error frame", bytes({0xFF, 'x', 0x00, 0x00}), "", "x", true, 0},
      {"largest output frame", "\x7E" + std::string(126, 'o') + bytes({0x00, 0xFF}), std::string(126, 'o'), "",
       true, 255},
      {"heartbeats anywhere", bytes({0x7F, 0x7F, 0x01, 'a', 0x7F, 0xFE, 'b', 'c', 0x7F, 0x7F, 0x7F, 0x00, 0x07}), "a",
       "bc", true, 7},
      {"streams interleaved", bytes({0x01, 'a', 0xFF, 'b', 0x02, 'c', 'd', 0xFF, 'e'}), "acd", "be", false, 0},
      {"code byte missing", bytes({0x01, 'a', 0x00}), "a", "", true, -1},
      {"truncated payload", bytes({0x01, 'a', 0x05, 'b', 'c'}), "a", "", false, 0},
      {"truncated error payload", bytes({0xFD, 'b'}), "", "", false, 0},
      {"nothing after the end frame is read", bytes({0x00, 0x03, 0x01, 'a'}), "", "", true, 3},
      {"only heartbeats", bytes({0x7F, 0x7F}), "", "", false, 0},
      {"empty stream", "", "", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = pump(c.input);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.exitCodeSet, c.exitCodeSet);
    // Without an end frame the code in the table is only a filler.
    if (c.exitCodeSet) {
      EXPECT_EQ(o.exitCode, c.exitCode);
    }
  }
}

// Random frames, delivered in random pieces so that frames straddle every read boundary.
TEST(Pumper, LongMixedStreamArrivesWholeAndInOrder) {
  // The fixed seed builds the same stream on each run, so a failure can be repeated. `both`
  // records the payloads in the order of their frames, across the two streams.
  std::mt19937 rng(12345);
  std::string input, out, err, both;
  // A long run of the smallest frames: more payloads in one read buffer than one gathering write takes.
  for (int i = 0; i < 10000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    input += '\x01';
    input += c;
    out += c;
    both += c;
  }
  for (int i = 0; i < 40000; ++i) {
    // 0 makes a heartbeat, 1 to 6 an output frame and 7 to 9 an error frame.
    int kind = static_cast<int>(rng() % 10);
    if (kind == 0) {
      input += '\x7F';
      continue;
    }
    bool toErr = kind > 6;
    // Output stops at 126 because 127 as a header is the heartbeat; error frames reach 128, whose
    // header is 0x80.
    std::size_t n = 1 + rng() % (toErr ? 128 : 126);
    std::string payload;
    // Payload bytes take any value, header values included, so a pump that lost count by one byte
    // would misread what follows.
    for (std::size_t k = 0; k < n; ++k) payload += static_cast<char>(rng());
    input += static_cast<char>(toErr ? 256 - n : n);
    input += payload;
    (toErr ? err : out) += payload;
    both += payload;
  }
  input += bytes({0x00, 0x65});

  // Separate streams, with a socket as the connection.
  {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    Pipe outPipe, errPipe;
    // Sends pieces of 1 to 3000 bytes, drawn from the thread's own generator. It leaves the socket
    // open, so it is the end frame that stops the pump.
    std::thread feeder([&, seed = 99u] {
      std::mt19937 pieces(seed);
      for (std::size_t at = 0; at < input.size();) {
        std::size_t n = std::min<std::size_t>(input.size() - at, 1 + pieces() % 3000);
        platform::console::writeAll(sv[1], std::string_view(input).substr(at, n));
        at += n;
      }
    });
    std::string gotOut, gotErr;
    std::thread outReader([&] { gotOut = platform::readAllFd(outPipe.read); });
    std::thread errReader([&] { gotErr = platform::readAllFd(errPipe.read); });
    ProxyStream::Pumper pumper(sv[0], outPipe.write, errPipe.write, std::make_shared<std::mutex>());
    pumper.run();
    feeder.join();
    outPipe.closeWrite();
    errPipe.closeWrite();
    outReader.join();
    errReader.join();
    ::close(sv[0]);
    ::close(sv[1]);
    // Compared as a boolean, so a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(gotOut == out);
    EXPECT_TRUE(gotErr == err);
    EXPECT_TRUE(pumper.exitCodeSet());
    EXPECT_EQ(pumper.exitCode(), 0x65);
  }
  // Both streams into one pipe: the order across streams holds.
  {
    Pipe src, console;
    std::thread feeder([&] {
      platform::console::writeAll(src.write, input);
      src.closeWrite();
    });
    std::string got;
    std::thread reader([&] { got = platform::readAllFd(console.read); });
    // One descriptor serves both streams, so grouping the payloads by stream before writing them
    // would break the order.
    ProxyStream::Pumper pumper(src.read, console.write, console.write, std::make_shared<std::mutex>());
    pumper.run();
    feeder.join();
    console.closeWrite();
    reader.join();
    EXPECT_TRUE(got == both);
  }
}

TEST(Pumper, PayloadIsOnTheConsoleBeforeThePumpWaitsForMore) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  Pipe out, err;
  ProxyStream::Pumper pumper(sv[0], out.write, err.write, std::make_shared<std::mutex>());
  std::thread thread([&] { pumper.run(); });
  // The connection stays open: the pump is waiting for input while the payloads must already be out.
  platform::console::writeAll(sv[1], bytes({0x02, 'h', 'i', 0x01, '!', 0x05, 'p', 'a'}));
  // The last frame announces five bytes but only two were sent, so just `hi!` is due now; it may
  // take several reads to arrive.
  std::string got;
  while (got.size() < 3) {
    pollfd p{out.read, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the payload did not arrive";
    char buf[16];
    ssize_t n = ::read(out.read, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "hi!");
  // The three missing bytes complete `parts`, and the end frame lets the thread finish.
  platform::console::writeAll(sv[1], bytes({'r', 't', 's', 0x00, 0x00}));
  thread.join();
  out.closeWrite();
  EXPECT_EQ(platform::readAllFd(out.read), "parts");
  EXPECT_TRUE(pumper.exitCodeSet());
  EXPECT_EQ(pumper.exitCode(), 0);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(Pumper, ClosedConsoleEndsThePumpQuietly) {
  Pipe src, out, err;
  out.closeRead();  // nobody reads standard output any more
  // Few enough bytes to fit the pipe, so no feeder thread is needed. `e` goes out, the write of
  // `o` fails, and neither `f` nor the code 5 is handled.
  platform::console::writeAll(src.write, bytes({0xFF, 'e', 0x01, 'o', 0xFF, 'f', 0x00, 0x05}));
  src.closeWrite();
  ProxyStream::Pumper pumper(src.read, out.write, err.write, std::make_shared<std::mutex>());
  pumper.run();
  EXPECT_FALSE(pumper.exitCodeSet());  // it ended at the failed write, before the end frame
  err.closeWrite();
  EXPECT_EQ(platform::readAllFd(err.read), "e");
}

TEST(Pumper, WritesHoldTheSynchronizer) {
  Pipe src, out, err;
  auto synchronizer = std::make_shared<std::mutex>();
  platform::console::writeAll(src.write, bytes({0x01, 'a', 0x00, 0x01}));
  src.closeWrite();
  ProxyStream::Pumper pumper(src.read, out.write, err.write, synchronizer);
  // Taken before the thread starts, so the pump cannot write `a` until `first ` is in the pipe.
  std::unique_lock<std::mutex> held(*synchronizer);
  std::thread thread([&] { pumper.run(); });
  platform::console::writeAll(out.write, "first ");  // the caller's own console write goes first
  held.unlock();
  thread.join();
  out.closeWrite();
  EXPECT_EQ(platform::readAllFd(out.read), "first a");
  EXPECT_EQ(pumper.exitCode(), 1);
}

}  // namespace
