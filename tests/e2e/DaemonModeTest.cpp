// Daemon mode on the built launcher and the stand-in engine: start and reuse, concurrent launchers, a daemon
// that dies, stale locks, exit codes and the retry rule.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "e2e/Project.hpp"
#include "zarn/client/ProcessInfo.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

// The tests that involve the locks run in both lock flavours.
class DaemonLocks : public ::testing::TestWithParam<bool> {
 protected:
  // The arguments with --use-file-locks in front for the file-lock flavour.
  std::vector<std::string> args(std::vector<std::string> words) const {
    if (GetParam()) words.insert(words.begin(), "--use-file-locks");
    return words;
  }
};

// The generator turns the bool into the last part of the test name, which GoogleTest limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Flavours, DaemonLocks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FileLocks" : "PidLocks"; });

// Reuse is shown in two ways: the second run must print the process id read after the first, and
// the start count must still be 1. The counting Java is set before the first run so that this
// start is counted too.
TEST_P(DaemonLocks, AFirstRunStartsTheDaemonAndLaterRunsReuseIt) {
  Project p;
  p.useCountingJava();
  auto first = p.zarn(args({"print", "hello", "pid"}));
  ASSERT_EQ(first.status, 0) << first.err;
  const auto pid = p.daemonPid();
  // Without a pid there is nothing to compare with, so the test stops here before the value is
  // dereferenced.
  ASSERT_TRUE(pid);
  EXPECT_EQ(first.out, "hello\n" + std::to_string(*pid) + "\n");
  EXPECT_EQ(first.err, "");

  // A non-zero status together with text on both streams shows that a reused daemon still passes
  // on the exit code and keeps standard error apart from standard output.
  auto second = p.zarn(args({"print-err", "to stderr", "pid", "exit", "42"}));
  EXPECT_EQ(second.status, 42);
  EXPECT_EQ(second.out, std::to_string(*pid) + "\n");
  EXPECT_EQ(second.err, "to stderr\n");
  EXPECT_EQ(p.daemonStarts(), 1);

  // The launcher caches what it resolved, and the daemon folder holds the daemon's files.
  for (const char* f : {"out/zarn-launcher/resolve-runner", "out/zarn-launcher/java-home", "out/zarn-daemon/socketPort",
                        "out/zarn-daemon/daemonLock", "out/zarn-daemon/terminfo"}) {
    EXPECT_TRUE(fs::exists(p / f)) << f;
  }
  EXPECT_EQ(testsupport::readFile(p / "out/zarn-daemon/terminfo"), "0 0");  // no console in tests
}

TEST(DaemonMode, RelaysStandardInputAndLargeOutputsExactly) {
  Project p;
  // Three lines go in and two are asked for, so "third" must not come back. The two byte counts
  // fill both output streams in the same run.
  auto r = p.zarn({"copy-lines", "2", "bytes", "100000", "bytes-err", "300"}, "first\nsecond\nthird\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected = "first\nsecond\n";
  const std::string unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\n";
  // The unit is 64 characters long with its newline, so byte 64 is '0' again. 100000 is 1562 whole
  // units plus 32 characters, which means the output stops after 'v' and does not end in a
  // newline.
  for (int i = 0; i < 100000; ++i) expected += unit[static_cast<std::size_t>(i) % unit.size()];
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err.size(), 300u);
}

TEST(DaemonMode, ExitCodesAndTheRetryRule) {
  Project p;
  struct Case {
    std::vector<std::string> args;
    int status;
    // Whether standard error must hold the line about exceeded retries.
    bool notice;
  };
  // For "11" the first run and its ten retries all end with 101, so that code becomes the
  // launcher's own status and "done" is never printed. For "1" the second run gets past the
  // failure and prints it.
  const Case cases[] = {
      {{"exit", "0"}, 0, false},
      {{"exit", "255"}, 255, false},
      {{"fail-101", "1", "print", "done"}, 0, false},   // one retry, then the build goes on
      {{"fail-101", "11", "print", "done"}, 101, true},  // eleven client runs in all
  };
  for (const auto& c : cases) {
    auto r = p.zarn(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_EQ(r.err.find("Max launcher retries exceeded (10), exiting\n") != std::string::npos, c.notice) << r.err;
    // A status of 0 alone is not enough to expect "done", because the row {"exit", "0"} succeeds
    // without printing.
    EXPECT_EQ(r.out.find("done") != std::string::npos, c.status == 0 && c.args[0] == "fail-101");
  }
}

TEST_P(DaemonLocks, ConcurrentLaunchersShareOneDaemon) {
  Project p;
  p.useCountingJava();
  constexpr int kLaunchers = 16;
  // The vector has its full size before any thread starts. Each thread writes just its own element
  // and nothing is reallocated, so no mutex is needed, and the results are read only after all
  // joins.
  std::vector<testsupport::RunResult> results(kLaunchers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kLaunchers; ++i) {
    // The index is captured by value because the loop changes it while the threads run. The
    // captures by reference stay valid since the threads are joined in this function.
    threads.emplace_back([&, i] { results[i] = p.zarn(args({"print", "launcher-" + std::to_string(i), "bytes", "5000"})); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kLaunchers; ++i) {
    EXPECT_EQ(results[i].status, 0) << results[i].err;
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // The size check then catches bytes that went to the wrong launcher: "launcher-3\n" has 11
    // characters, so 5011 are expected.
    EXPECT_EQ(results[i].out.rfind("launcher-" + std::to_string(i) + "\n", 0), 0u);
    EXPECT_EQ(results[i].out.size(), ("launcher-" + std::to_string(i) + "\n").size() + 5000);
  }
  EXPECT_EQ(p.daemonStarts(), 1);
}

TEST_P(DaemonLocks, ADaemonKilledDuringABuildFailsTheRunAndIsReplacedNextTime) {
  Project p;
  // The warm-up run makes sure that a daemon exists and that its pid is known before the build to
  // be interrupted begins.
  ASSERT_EQ(p.zarn(args({"print", "warm"})).status, 0);
  const pid_t first = *p.daemonPid();
  platform::Process launcher = p.startZarn(args({"print", "started", "sleep", "20000"}));
  // Seeing "started" proves that the command is running in the daemon and has reached its long
  // sleep. A kill before that could hit the launcher while it is still connecting, which is a
  // different case.
  e2e::readUntilLine(launcher.stdoutFd(), "started");
  ::kill(first, SIGKILL);
  EXPECT_EQ(launcher.waitFor(), 1);
  const std::string errors = platform::readAllFd(launcher.stderrFd());
  EXPECT_EQ(errors, "Zarn launcher failed. See out/zarn-launcher-error.log for details.\n");
  const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
  // The log is checked in parts, since the exception details and the timestamps differ from run to
  // run.
  EXPECT_EQ(log.rfind("Zarn launcher failed with unknown exception.\n\nException:\n", 0), 0u) << log;
  EXPECT_NE(log.find("Exit code not set on server exit"), std::string::npos) << log;
  EXPECT_NE(log.find("\nLogs:\n"), std::string::npos);
  EXPECT_NE(log.find("Z Sending init data: ClientInitData{interactive=false"), std::string::npos) << log;

  // The stale lock files of the killed daemon do not stop the next launcher.
  auto next = p.zarn(args({"pid"}));
  ASSERT_EQ(next.status, 0) << next.err;
  // A different pid shows that a new daemon answered.
  EXPECT_NE(next.out, std::to_string(first) + "\n");
}

TEST(DaemonMode, MalformedOrForeignLockFilesCountAsFree) {
  Project p;
  const auto self = zarn::client::ProcessInfo::startTimeMillis(::getpid());
  // Lock content has the form pid:startTime. The four values are text without a number, a number
  // without a start time, this live process with a start time one millisecond off, and a pid above
  // the Linux maximum, which no process can have.
  const std::string contents[] = {"garbage", "42", std::to_string(::getpid()) + ":" + std::to_string(*self + 1),
                                  "999999999:1"};
  for (const auto& content : contents) {
    testsupport::writeFile(p.daemonDir() / "daemonLock", content);
    auto r = p.zarn({"print", "ok", "stop"});
    EXPECT_EQ(r.status, 0) << content << ": " << r.err;
    EXPECT_EQ(r.out, "ok\n") << content;
    // An engine left over from this round would still be up when the next content is tried, and
    // the launcher could meet a live daemon in place of the bad lock file.
    p.killEngines();
  }
}

TEST(DaemonMode, ADaemonThatDiesAtStartIsReportedWithItsOutputs) {
  Project p;
  // The JVM refuses to start on an unknown -XX option, so the daemon process ends before it can
  // take its lock or open a port.
  p.writeHeader({"zarn-jvm-version: system", "zarn-jvm-opts: [-XX:+NoSuchJvmOptionForTests]"});
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  // Only the beginning is compared because the process description that follows varies. The
  // option's name must then turn up in the captured standard error.
  EXPECT_EQ(r.err.rfind("Server died during startup:\nProcessDied{server=LaunchedServer.OsProcess{process=", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("outputs=ServerLaunchOutputs{No daemon stdout\n\nDaemon stderr:\n\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("NoSuchJvmOptionForTests"), std::string::npos) << r.err;
}

TEST(DaemonMode, ADaemonThatNeverTakesItsLockEndsTheClientRunWithinItsBudget) {
  Project p;
  // With exec the sleep replaces the shell, so the process that was started is itself the one that
  // lives on.
  p.useJavaScript("exec sleep 600\n");  // lives on, and never takes daemonLock
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
  // Both budgets must show up in the log: 10000 ms for the launch as a whole and 3333 ms, a third
  // of it rounded down, for finding out the server's status.
  EXPECT_NE(log.find("server launch failed (timeout was 10000ms)"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to determine server status (timeout was 3333ms)"), std::string::npos) << log;
  EXPECT_NE(log.find("Z Waiting for the server to take the daemon lock: "), std::string::npos) << log;
  // The first process is alive without holding the lock, so the launcher has to keep waiting for
  // it.
  EXPECT_EQ(p.daemonStarts(), 1) << "a second daemon was started beside the first";
}

TEST(DaemonMode, AnUnparsablePortTimesOutWithTheBudgets) {
  Project p;
  ASSERT_EQ(p.zarn({"print", "warm"}).status, 0);
  // The daemon from the warm-up run stays up while its port file is overwritten. The trailing
  // newline makes the text more than digits, and it reappears inside the quotes of the expected
  // message.
  testsupport::writeFile(p.daemonDir() / "socketPort", "4242\n");
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
  EXPECT_NE(log.find("server launch failed (timeout was 10000ms)"), std::string::npos) << log;
  EXPECT_NE(log.find("For input string: \"4242\n\""), std::string::npos) << log;
}

}  // namespace
