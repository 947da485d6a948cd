// Whom a daemon-mode run talks to, on the built launcher and the stand-in engine: never a port that the daemon
// it waits for did not write, never a socket of another user, never a daemon that a stop has just ended; the
// daemon serves its own user only; and the files that carry a run's arguments are its owner's alone.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

#include "e2e/Peers.hpp"
#include "e2e/Project.hpp"
#include "zarn/client/ProcessInfo.hpp"
#include "zarn/client/lock/Lock.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::kErrorLogPointer;
using e2e::Project;
using e2e::readLineWithin;
using e2e::Running;

const std::string kSecret = "hunter2";

// The launcher's run to its end, or none when its output has not ended within the bound (it hangs).
struct Ended {
  int status;
  std::string out;
  std::string err;
};
std::optional<Ended> runWithin(platform::Process process, int timeoutMillis = 90000) {
  Running launcher(std::move(process));
  launcher->closeStdin();
  std::string out;
  char buffer[4096];
  while (true) {
    pollfd p{launcher->stdoutFd(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMillis) != 1) return std::nullopt;
    const ssize_t n = ::read(launcher->stdoutFd(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string err = platform::readAllFd(launcher->stderrFd());
  return Ended{launcher->waitFor(), out, err};
}

int daemonPort(const Project& p) { return std::stoi(testsupport::readFile(p.daemonDir() / "socketPort")); }

// daemonLock (the file flavour), processId and socketPort of the project as a live daemon (this test process)
// has them, with the port of a socket that the test chose. (A record lock names its holder the same way to
// every process, also to an emulated one, whose start time the process-id flavour could not match.)
std::unique_ptr<zarn::client::lock::Locked> announceDaemonAt(const Project& p, int port) {
  fs::create_directories(p.daemonDir());
  auto held = zarn::client::lock::Locks::files(p.daemonDir().string()).daemonLock->lock();
  testsupport::writeFile(p.daemonDir() / "processId", std::to_string(::getpid()));
  testsupport::writeFile(p.daemonDir() / "socketPort", std::to_string(port));
  return held;
}

std::vector<std::string> withFlavour(bool fileLocks, std::vector<std::string> words) {
  if (fileLocks) words.insert(words.begin(), "--use-file-locks");
  return words;
}

enum class End { Stop, Kill, Idle };

class DaemonThatEnded : public ::testing::TestWithParam<std::tuple<bool, End>> {};

INSTANTIATE_TEST_SUITE_P(FlavoursAndEnds, DaemonThatEnded,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(End::Stop, End::Kill, End::Idle)),
                         [](const auto& info) {
                           const End end = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param) ? "FileLocks" : "PidLocks") +
                                  (end == End::Stop ? "Stop" : end == End::Kill ? "Kill" : "Idle");
                         });

// Its processId and socketPort name a port that anyone may listen on once it has ended: the next run must
// start a daemon and talk to that one, whoever listens on the old port.
TEST_P(DaemonThatEnded, TheNextRunNeverConnectsToItsPort) {
  const auto [fileLocks, end] = GetParam();
  Project p;
  std::map<std::string, std::string> daemonEnv;
  if (end == End::Idle) daemonEnv["ZARN_SERVER_TIMEOUT_MILLIS"] = "1000";
  ASSERT_EQ(p.zarn(withFlavour(fileLocks, {"print", "warm"}), "", daemonEnv).status, 0);
  const pid_t old = *p.daemonPid();
  const int oldPort = daemonPort(p);
  if (end == End::Stop) {
    ASSERT_EQ(p.zarn(withFlavour(fileLocks, {"stop"})).status, 0);
  } else if (end == End::Kill) {
    ::kill(old, SIGKILL);
  }
  ASSERT_TRUE(e2e::waitUntilGone(old));

  e2e::SilentListener listener(oldPort);
  const auto run = runWithin(p.startZarn(withFlavour(fileLocks, {"print", "mine"}), {{"SECRET_TOKEN", kSecret}}));
  ASSERT_TRUE(run) << "the run hangs";
  EXPECT_EQ(run->status, 0) << run->err << p.errorLog();
  EXPECT_EQ(run->out, "mine\n");
  const auto received = listener.stop();
  EXPECT_EQ(received.connections, 0);
  EXPECT_EQ(received.bytes.find(kSecret), std::string::npos) << "the listener on the old port got the environment";
  EXPECT_NE(p.daemonPid(), old);
}

class DaemonFlavours : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Flavours, DaemonFlavours, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FileLocks" : "PidLocks"; });

// The daemon's JVM options are fixed when it starts: after editing them the user stops it, and the very next
// run must start a daemon on the new options. So when the stop run has its answer, the daemon has given up
// daemonLock and its port already.
TEST_P(DaemonFlavours, TheRunAfterAStopStartsANewDaemon) {
  const bool fileLocks = GetParam();
  Project p;
  auto useGreeting = [&](const std::string& greeting) {
    p.writeHeader({"zarn-jvm-version: system", "zarn-jvm-opts: [-Dgreeting=" + greeting + "]"});
  };
  useGreeting("hello");
  auto first = p.zarn(withFlavour(fileLocks, {"sysprop", "greeting", "pid"}));
  ASSERT_EQ(first.status, 0) << first.err;
  std::string previous = first.out;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string greeting = "edited-" + std::to_string(round);
    useGreeting(greeting);
    const int port = daemonPort(p);
    const std::string pid = std::to_string(*p.daemonPid());
    auto stop = p.zarn(withFlavour(fileLocks, {"stop"}));
    ASSERT_EQ(stop.status, 0) << stop.err;
    EXPECT_TRUE(zarn::client::lock::Locks::forDirectory(p.daemonDir().string(), fileLocks).daemonLock->probe())
        << "the stopped daemon still holds daemonLock";
    // (Should another process listen on the port by now, it answers with another process id, if at all.)
    EXPECT_EQ(e2e::askDaemon(port, {"pid"}).bytes.find(pid + "\n"), std::string::npos)
        << "the stopped daemon still accepts connections";
    auto next = p.zarn(withFlavour(fileLocks, {"sysprop", "greeting", "pid"}));
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out.substr(0, next.out.find('\n') + 1), greeting + "\n") << "answered by the stopped daemon";
    EXPECT_NE(next.out, previous);
    previous = next.out;
  }
}

// A socket on the daemon's port that another user holds gets nothing: not the arguments, not the environment.
// A launcher deletes an ended daemon's processId and socketPort just before it starts a daemon; a daemon that
// another launcher left starting may take daemonLock and write them in that very moment. A daemon that holds
// daemonLock therefore writes them again when they are gone, and the next run still finds it.
TEST_P(DaemonFlavours, ADaemonWhoseFilesWereDeletedUnderItIsFoundAgain) {
  const bool fileLocks = GetParam();
  Project p;
  auto first = p.zarn(withFlavour(fileLocks, {"pid"}));
  ASSERT_EQ(first.status, 0) << first.err;
  fs::remove(p.daemonDir() / "processId");
  fs::remove(p.daemonDir() / "socketPort");
  auto next = p.zarn(withFlavour(fileLocks, {"pid"}));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, first.out) << "not answered by the daemon that holds daemonLock";
}

TEST(DaemonPeers, TheLauncherSendsNothingToASocketOfAnotherUser) {
  if (!e2e::canPlayStranger()) {
    GTEST_SKIP() << "playing another user needs root; the platform Socket tests cover the check with the owner "
                    "passed in";
  }
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "a dual-stack IPv6 listener" : "an IPv4 listener");
    Project p;
    e2e::SilentListener stranger(0, ipv6, e2e::kStrangerUid);
    const auto held = announceDaemonAt(p, stranger.port());
    const auto run = runWithin(p.startZarn({"--use-file-locks", "print", "x"}, {{"SECRET_TOKEN", kSecret}}));
    ASSERT_TRUE(run) << "the run hangs";
    EXPECT_EQ(run->status, 1);
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, kErrorLogPointer);
    const std::string log = p.errorLog();
    EXPECT_NE(log.find("The socket at the other end of the connection to 127.0.0.1:" + std::to_string(stranger.port()) +
                       " belongs to user " + std::to_string(e2e::kStrangerUid) + ", not to user " +
                       std::to_string(::geteuid()) + ": nothing was sent to it"),
              std::string::npos)
        << log;
    const auto received = stranger.stop();
    EXPECT_GE(received.connections, 1);
    EXPECT_EQ(received.bytes, "") << "the launcher sent its initialisation message";
  }
}

// A connection from another user's socket is dropped before the daemon reads a byte of it: the stranger runs
// nothing (here: it does not stop the daemon) and learns nothing.
TEST(DaemonPeers, TheDaemonDropsAConnectionOfAnotherUser) {
  if (!e2e::canPlayStranger()) {
    GTEST_SKIP() << "playing another user needs root; TheDaemonServesTheUserItIsToldToServeOnly covers the check";
  }
  Project p;
  ASSERT_EQ(p.zarn({"print", "warm"}).status, 0);
  const pid_t daemon = *p.daemonPid();
  const int port = daemonPort(p);
  const auto stranger = e2e::askDaemon(port, {"info", "print", "served", "stop"}, e2e::kStrangerUid);
  EXPECT_TRUE(stranger.connected);
  EXPECT_EQ(stranger.bytes, "") << "the daemon answered another user";
  const std::string daemonLog = testsupport::readFile(p.daemonDir() / "stdout");
  EXPECT_NE(daemonLog.find("dropped a connection to port " + std::to_string(port) + " from 127.0.0.1:"),
            std::string::npos)
      << daemonLog;
  EXPECT_NE(daemonLog.find("belongs to user " + std::to_string(e2e::kStrangerUid) + ", not to user " +
                           std::to_string(::geteuid())),
            std::string::npos)
      << daemonLog;

  // Its own user is served as before, by the same daemon.
  const auto own = e2e::askDaemon(port, {"print", "served"});
  EXPECT_EQ(own.bytes, std::string("\x07served\n\x00\x00", 10));
  auto next = p.zarn({"pid"});
  EXPECT_EQ(next.out, std::to_string(daemon) + "\n") << next.err;
}

// The same check without another user: a daemon told to serve another user id drops its own user's connections,
// the launcher's among them.
TEST(DaemonPeers, TheDaemonServesTheUserItIsToldToServeOnly) {
  Project p;
  const std::string other = std::to_string(::geteuid() + 1);
  p.writeHeader({"zarn-jvm-version: system", "zarn-jvm-opts: [-Dzarn.daemon.served_uid=" + other + "]"});
  auto r = p.zarn({"print", "x", "stop"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(p.errorLog().find("Exit code not set on server exit"), std::string::npos) << p.errorLog();
  const auto direct = e2e::askDaemon(daemonPort(p), {"print", "served", "stop"});
  EXPECT_EQ(direct.bytes, "");
  const std::string daemonLog = testsupport::readFile(p.daemonDir() / "stdout");
  EXPECT_NE(daemonLog.find("belongs to user " + std::to_string(::geteuid()) + ", not to user " + other), std::string::npos)
      << daemonLog;
  EXPECT_TRUE(p.daemonPid() && zarn::client::ProcessInfo::isAlive(*p.daemonPid())) << "a dropped run stopped it";
}

mode_t modeOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// The daemon's output files (its log names every run's arguments), the launcher's error log (its log has the
// arguments and the names of the environment) and the launcher's cache files (the zarn-opts words are a run's
// arguments) are readable by their owner only, whatever the umask, also where an earlier run left them
// readable by all.
TEST(PrivateFiles, FilesThatCarryARunsArgumentsAreTheOwnersAlone) {
  const std::vector<std::string> files = {"out/zarn-daemon/stdout",           "out/zarn-daemon/stderr",
                                          "out/zarn-launcher-error.log",      "out/zarn-launcher/zarn-opts",
                                          "out/zarn-launcher/resolve-runner", "out/zarn-launcher/java-home"};
  Project p;
  p.writeHeader({"zarn-jvm-version: system", "zarn-opts: [\"--token=${SECRET_TOKEN}\"]"});
  for (const auto& name : files) {
    testsupport::writeFile(p / name, "left by an earlier run\n");
    fs::permissions(p / name, fs::perms(0644));
  }
  const std::string withoutUmask = "umask 000; SECRET_TOKEN=" + kSecret + " exec \"$0\" \"$@\"";
  auto r = p.zarnInShell(withoutUmask, {"print", "x", "exit", "3"});
  ASSERT_EQ(r.status, 3) << r.err;
  testsupport::writeFile(p / ".zarn-opts", "${NOT_SET_VAR}\n");  // fails after the launcher log has begun
  r = p.zarnInShell(withoutUmask, {"print", "x"});
  ASSERT_EQ(r.status, 1);
  ASSERT_EQ(r.err, kErrorLogPointer);
  for (const auto& name : files) {
    EXPECT_EQ(modeOf(p / name), 0600u) << name;
    EXPECT_EQ(testsupport::readFile(p / name).find("left by an earlier run"), std::string::npos) << name;
  }
  EXPECT_NE(testsupport::readFile(p / "out/zarn-daemon/stdout").find("[--token=" + kSecret + ", print, x, exit, 3]"),
            std::string::npos);
}

}  // namespace
