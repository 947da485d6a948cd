// Daemon mode under faults, on the built launcher and the stand-in engine: a daemon that cannot start, closed
// standard descriptors, standard input across the retry rule, descriptors that children must not inherit, a
// console whose reader goes away, and output-folder files that are not what they should be.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>

#include "e2e/Project.hpp"
#include "platform/Console.hpp"
#include "zarn/client/ProcessInfo.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::kErrorLogPointer;
using e2e::Project;
using e2e::readLineWithin;
using e2e::Running;

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The output of the engine's "bytes" task.
std::string engineBytes(std::size_t n) {
  const std::string unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\n";
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out += unit[i % unit.size()];
  return out;
}

std::string linkTarget(const fs::path& link) {
  std::error_code ec;
  return fs::read_symlink(link, ec).string();
}

// daemonLock of the project held by this test process, as a live daemon would hold it.
void holdDaemonLock(const Project& p) {
  const auto start = zarn::client::ProcessInfo::startTimeMillis(::getpid());
  testsupport::writeFile(p.daemonDir() / "daemonLock", std::to_string(::getpid()) + ":" + std::to_string(*start));
}

// A start that no retry can mend ends the client run at once, reported with its cause.
TEST(DaemonStart, AFailureThatNoRetryCanMendEndsTheClientRunAtOnce) {
  struct Case {
    std::string name;
    std::function<void(Project&)> setUp;
    std::string cause;  // in the error log
  };
  const Case cases[] = {
      {"a variable that is not set in .zarn-jvm-opts",
       [](Project& p) { testsupport::writeFile(p / ".zarn-jvm-opts", "-Dx=${NOT_SET_VAR}\n"); },
       "std.invalid_argument: Cannot interpolate missing env var 'NOT_SET_VAR'"},
      {"a Java home that does not exist", [](Project& p) { p.env["JAVA_HOME"] = (p / "no-such-java").string(); },
       "/no-such-java/bin/java\": No such file or directory"},
      {"a Java home without bin/java",
       [](Project& p) {
         fs::create_directories(p / "empty-java/bin");
         p.env["JAVA_HOME"] = (p / "empty-java").string();
       },
       "/empty-java/bin/java\": No such file or directory"},
      {"a java that cannot be executed",
       [](Project& p) {
         testsupport::writeFile(p / "plain-java/bin/java", "not a program\n");
         fs::permissions(p / "plain-java/bin/java", fs::perms::owner_read | fs::perms::owner_write);
         p.env["JAVA_HOME"] = (p / "plain-java").string();
       },
       "/plain-java/bin/java\": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p;
    c.setUp(p);
    auto r = p.zarn({"print", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kErrorLogPointer);
    const std::string log = p.errorLog();
    EXPECT_NE(log.find(c.cause), std::string::npos) << log;
    EXPECT_EQ(log.find("timeout was"), std::string::npos) << log;
    // One start, not thousands.
    EXPECT_EQ(count(log, "Z The daemon lock is available, starting the server.\n"), 1u) << log;
  }
}

TEST(DaemonStart, ASettingsErrorOfTheBuildToolsKindPrintsItsMessageAlone) {
  Project p;
  p.writeHeader({"zarn-jvm-version: system", "zarn-jvm-opts: [-Dok=1, 42]"});
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Invalid value of zarn-jvm-opts in the build header of build.zarn: every element of the list must be a "
            "text, but one is the integer 42\n");
  EXPECT_FALSE(fs::exists(p / "out/zarn-launcher-error.log"));
}

// A daemon that holds its lock and never writes processId: the check is repeated every millisecond until
// the budgets are used up, and the launcher log keeps one cycle of the repeated lines with their count.
TEST(DaemonStart, TheWaitForAProcessIdPausesBetweenChecksAndItsLogStaysSmall) {
  Project p;
  holdDaemonLock(p);
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kErrorLogPointer);
  const std::string log = p.errorLog();
  EXPECT_NE(log.find("server launch failed (timeout was 10000ms)"), std::string::npos) << log.substr(0, 4000);
  EXPECT_LT(log.size(), 64u * 1024) << log.substr(0, 4000);
  // Each pass logs the same three lines; they are kept once per attempt, with a count of the repetitions.
  const std::string pass =
      "Z The daemon lock is not available, there is already a server running.\n"
      "[^\n]*Z Trying to read the process ID of a running daemon from [^\n]*/processId\n"
      "[^\n]*Z Read PID exception: [^\n]*processId[^\n]*\n";
  const std::regex repeated("Z \\(the last 3 lines repeated ([0-9]+) more times?\\)\n");
  std::size_t passes = count(log, "Z Trying to read the process ID of a running daemon from ");
  std::size_t summaries = 0;
  for (std::sregex_iterator it(log.begin(), log.end(), repeated), end; it != end; ++it) {
    passes += std::stoul((*it)[1].str());
    ++summaries;
  }
  EXPECT_TRUE(std::regex_search(log, std::regex(pass))) << log.substr(0, 4000);
  EXPECT_GE(summaries, 1u) << log.substr(0, 4000);
  // With a pause of 1 ms per pass, 10 s (plus an attempt begun before the end) hold far fewer passes than a
  // loop without one makes.
  EXPECT_LT(passes, 15000u) << log.substr(0, 4000);
}

// Closed standard descriptors are opened on /dev/null before the launcher opens anything of its own.
TEST(StandardStreams, AClosedStandardDescriptorIsNeverTakenByTheConnection) {
  Project p;
  // The daemon's framed answer must not be read back as input.
  auto r = p.zarnInShell("exec \"$0\" \"$@\" <&-", {"bytes", "3000000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 3000000u);
  EXPECT_TRUE(r.out == engineBytes(3000000)) << "the output differs from the engine's bytes";

  struct Case {
    std::string redirections;
    int closed;
    std::string readyTask;  // a task that reports on a stream that stays open
  };
  for (const Case& c : {Case{"<&-", 0, "print"}, Case{">&-", 1, "print-err"}, Case{"2>&-", 2, "print"}}) {
    SCOPED_TRACE(c.redirections);
    Running launcher(
        p.startZarnInShell("exec \"$0\" \"$@\" " + c.redirections, {c.readyTask, "ready", "sleep", "60000"}));
    ASSERT_EQ(readLineWithin(c.readyTask == "print" ? launcher->stdoutFd() : launcher->stderrFd()), "ready");
    EXPECT_EQ(linkTarget("/proc/" + std::to_string(launcher->pid()) + "/fd/" + std::to_string(c.closed)),
              "/dev/null");
  }
}

// Every byte of standard input reaches the run that is connected, also when earlier runs of the retry rule
// ended while the input was still to come.
TEST(StandardInput, NoByteIsLostAcrossTheRetryRule) {
  Project p;
  ASSERT_EQ(p.zarn({"print", "warm"}).status, 0);
  // Five runs end with 101 at once; the sixth waits for three lines, fed one at a time.
  Running launcher(p.startZarn({"fail-101", "5", "print-err", "ready", "copy-lines", "3"}));
  ASSERT_EQ(readLineWithin(launcher->stderrFd()), "ready");
  for (const std::string line : {"line1", "line2", "line3"}) {
    platform::console::writeAll(launcher->stdinFd(), line + "\n");
    ASSERT_EQ(readLineWithin(launcher->stdoutFd()), line);
  }
  EXPECT_EQ(launcher->waitFor(), 0);
}

TEST(StandardInput, LargeInputIsRelayedExactly) {
  Project p;
  const std::string input = engineBytes(3000000);
  auto r = p.zarn({"copy-bytes", "3000000", "print", ""}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == input + "\n") << "the input came back changed";
}

// A child of the launcher gets its three standard streams and no other descriptor of the launcher's caller.
TEST(ChildDescriptors, TheDaemonKeepsNoDescriptorOfTheLaunchersCaller) {
  Project p;
  const fs::path fifo = p / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // A cold start: the launcher starts the daemon.
  auto r = p.zarnInShell("exec \"$0\" \"$@\" 9>" + fifo.string(), {"print", "hi"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hi\n");
  // The launcher has ended: once no process holds the writing end, the reader sees the end of the pipe.
  pollfd hangUp{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&hangUp, 1, 60000), 1);
  EXPECT_TRUE(hangUp.revents & POLLHUP) << "a process still holds the caller's descriptor 9";
  ::close(reader);

  const auto daemon = p.daemonPid();
  ASSERT_TRUE(daemon);
  const std::string fds = "/proc/" + std::to_string(*daemon) + "/fd/";
  EXPECT_EQ(linkTarget(fds + "0").rfind("pipe:", 0), 0u) << linkTarget(fds + "0");
  EXPECT_EQ(linkTarget(fds + "1"), fs::canonical(p.daemonDir() / "stdout").string());
  EXPECT_EQ(linkTarget(fds + "2"), fs::canonical(p.daemonDir() / "stderr").string());
}

// A console stream whose reader goes away ends the client run as it ends a filter: quietly, with 141.
TEST(ConsoleClosed, AReaderThatGoesAwayEndsTheRunQuietlyAndTheDaemonServesOn) {
  Project p;
  p.useCountingJava();
  ASSERT_EQ(p.zarn({"print", "warm"}).status, 0);
  const auto daemon = p.daemonPid();
  ASSERT_TRUE(daemon);
  // The stream that goes to head, which reads 100 bytes and goes; the other one goes to /dev/null.
  for (bool toStderr : {false, true}) {
    SCOPED_TRACE(toStderr ? "standard error" : "standard output");
    const std::string redirections = toStderr ? "2>&1 >/dev/null" : "";
    auto r = p.zarnInShell("\"$0\" \"$@\" " + redirections + " | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}",
                           {toStderr ? "bytes-err" : "bytes", "1000000000"});
    EXPECT_EQ(r.status, 141);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(p / "out/zarn-launcher-error.log"));
    // The same daemon answers the next run.
    auto next = p.zarn({"pid"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, std::to_string(*daemon) + "\n");
  }
  EXPECT_EQ(p.daemonStarts(), 1);
}

// Every file error names its file.
TEST(FileErrors, AFolderWhereTheBuildFileShouldBeIsNamed) {
  for (bool foreground : {false, true}) {
    SCOPED_TRACE(foreground ? "foreground" : "daemon");
    Project p;
    fs::create_directory(p / "build.zarn.yaml");
    auto r = p.zarn(foreground ? std::vector<std::string>{"--no-daemon", "print", "x"}
                               : std::vector<std::string>{"print", "x"});
    EXPECT_EQ(r.status, 1);
    const std::string reported = r.err + p.errorLog();
    EXPECT_NE(reported.find((p / "build.zarn.yaml").string() + ": Is a directory"), std::string::npos) << reported;
  }
}

TEST(FileErrors, AFolderOfTheRunFolderThatCannotBeListedIsNamed) {
  std::string script = "exec \"$0\" \"$@\"";
  if (::geteuid() == 0) {
    // Root lists any folder: the launcher runs without that right, as a user's launcher does.
    const std::vector<std::string> withoutRight{"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"};
    std::vector<std::string> probe = withoutRight;
    probe.push_back("/bin/true");
    if (!fs::exists(withoutRight[0]) || testsupport::run(probe).status != 0) {
      GTEST_SKIP() << "running as root, and the right to read any folder cannot be dropped";
    }
    script = "exec " + withoutRight[0] + " " + withoutRight[1] + " " + withoutRight[2] + " \"$0\" \"$@\"";
  }
  Project p;
  Running launcher(p.startZarnInShell(script, {"--no-daemon", "cwd", "copy-lines", "1", "print", "done"}));
  const auto sandbox = readLineWithin(launcher->stdoutFd());
  ASSERT_TRUE(sandbox);
  const fs::path locked = fs::path(*sandbox) / "locked";
  testsupport::writeFile(locked / "kept", "x");
  testsupport::writeFile(fs::path(*sandbox) / "deleted", "x");
  fs::permissions(locked, fs::perms::none);
  platform::console::writeAll(launcher->stdinFd(), "go\n");
  EXPECT_EQ(readLineWithin(launcher->stdoutFd()), "go");
  EXPECT_EQ(readLineWithin(launcher->stdoutFd()), "done");
  EXPECT_EQ(launcher->waitFor(), 1);
  const std::string err = platform::readAllFd(launcher->stderrFd());
  const std::string runFolder = fs::path(*sandbox).parent_path().filename().string();
  EXPECT_NE(err.find("Cannot list ./out/zarn-no-daemon/" + runFolder + "/sandbox/locked: Permission denied"),
            std::string::npos)
      << err;
  // The rest of the run folder is deleted all the same.
  fs::permissions(locked, fs::perms::owner_all);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(p / "out/zarn-no-daemon")) {
    left.push_back(fs::relative(e.path(), p / "out/zarn-no-daemon").string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{runFolder, runFolder + "/sandbox", runFolder + "/sandbox/locked",
                                            runFolder + "/sandbox/locked/kept"}));
}

// Files that others can write are read with a limit that no real one reaches: one that never ends (a link
// to /dev/zero) is a malformed file of its kind, replaced where the launcher owns it and named otherwise.
TEST(FileLimits, AFileThatNeverEndsIsReplacedOrNamed) {
  struct Case {
    std::string file;
    bool runs;
  };
  const Case cases[] = {
      {"out/zarn-daemon/launcherLock", true},  // a malformed lock file is free: it is replaced
      {"out/zarn-daemon/terminfo", true},      // rewritten
      {"out/zarn-launcher/resolve-runner", false},
      {".zarn-opts", false},
      {"build.zarn", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Project p;
    fs::create_directories((p / c.file).parent_path());
    fs::remove(p / c.file);
    fs::create_symlink("/dev/zero", p / c.file);
    auto r = p.zarn({"print", "ok", "stop"});
    if (c.runs) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "ok\n");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    const std::string reported = r.err + p.errorLog();
    EXPECT_NE(reported.find(fs::path(c.file).filename().string() + ": the file is larger than the limit of "),
              std::string::npos)
        << reported;
  }
}

TEST(FileLimits, AProcessIdFileThatNeverEndsIsAnUnreadableOne) {
  Project p;
  ASSERT_EQ(p.zarn({"print", "warm"}).status, 0);
  // Renamed into place: the daemon writes its processId again when it finds none.
  fs::create_symlink("/dev/zero", p.daemonDir() / "processId.link");
  fs::rename(p.daemonDir() / "processId.link", p.daemonDir() / "processId");
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kErrorLogPointer);
  const std::string log = p.errorLog();
  EXPECT_NE(log.find("Z Read PID exception: platform.IOError: out/zarn-daemon/processId: the file is larger than the "
                     "limit of 64 bytes\n"),
            std::string::npos)
      << log.substr(0, 4000);
  EXPECT_NE(log.find("server launch failed (timeout was 10000ms)"), std::string::npos);
}

TEST(FileLimits, ADaemonThatDiesAtStartShowsTheEndOfAHugeOutput) {
  Project p;
  p.useJavaScript("head -c 3000000 /dev/zero | tr '\\0' x >&2\necho LAST >&2\nexit 1\n");
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Server died during startup:\n", 0), 0u) << r.err.substr(0, 1000);
  const std::size_t shown = 1 << 20;
  EXPECT_NE(r.err.find("Daemon stderr:\n\n(the first " + std::to_string(3000005 - shown) + " bytes are left out)\nxxx"),
            std::string::npos)
      << r.err.substr(0, 1000);
  const std::string end = "xxxLAST\n\n\n}}\n";
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), end.size())), end);
  EXPECT_LT(r.err.size(), shown + 4096);
}

}  // namespace
