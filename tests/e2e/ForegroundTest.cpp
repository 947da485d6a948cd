// Foreground mode on the built launcher and the stand-in engine: the engine's command line, environment and
// streams, its exit status, the run folder and the terminal size.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "e2e/Project.hpp"
#include "platform/Environment.hpp"
#include "support/TestCleanUp.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

// Splits at newlines and drops them. A final newline adds no empty entry, so "a\nb\n" gives two
// lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Compares whole lines, so an option that is only part of a longer line does not count.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Existence is tested first because is_empty throws for a missing path. Both a removed folder and
// an empty one are accepted.
bool noRunFolderLeft(const Project& p) {
  const fs::path folder = p / "out/zarn-no-daemon";
  return !fs::exists(folder) || fs::is_empty(folder);
}

TEST(Foreground, TheEngineGetsTheLaunchersStreamsAndItsStatusIsTheLaunchers) {
  Project p;
  // Only the first of the two input lines is copied, and the status 3 has to come through
  // unchanged.
  auto r = p.zarn({"--no-daemon", "copy-lines", "1", "print-err", "err", "exit", "3"}, "a line\nmore\n");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "a line\n");
  EXPECT_EQ(r.err, "err\n");
  EXPECT_TRUE(noRunFolderLeft(p));
  EXPECT_FALSE(fs::exists(p.daemonDir() / "socketPort"));  // no daemon was involved
}

TEST(Foreground, AnEngineKilledByASignalGives128PlusTheSignal) {
  Project p;
  platform::Process launcher = p.startZarn({"--no-daemon", "pid", "sleep", "60000"});
  // Waiting for this line makes sure that the engine is running, and it gives the engine's own
  // pid, so the signal hits the engine and not the launcher.
  const std::string pidLine = e2e::readLine(launcher.stdoutFd());
  const pid_t engine = static_cast<pid_t>(std::stol(pidLine));
  ASSERT_EQ(::kill(engine, SIGKILL), 0);
  // SIGKILL is 9, so the status is 128 + 9 = 137. The launcher survives its engine and still has
  // to remove the run folder.
  EXPECT_EQ(launcher.waitFor(), 137);
  EXPECT_TRUE(noRunFolderLeft(p));
}

// A signal that asks the launcher to end (a closed terminal, kill, a time limit, a runner cancelling a job)
// is passed on to the engine; the launcher waits for it, removes the run folder and ends with its status.
class ASignalToTheLauncher : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, ASignalToTheLauncher, ::testing::Values(SIGTERM, SIGHUP, SIGALRM, SIGUSR1),
                         [](const auto& info) { return std::string("SIG") + ::sigabbrev_np(info.param); });

TEST_P(ASignalToTheLauncher, EndsTheEngineBeforeTheLauncher) {
  const int signal = GetParam();
  Project p;
  platform::Process launcher = p.startZarn({"--no-daemon", "pid", "sleep", "60000"});
  const pid_t engine = static_cast<pid_t>(std::stol(e2e::readLine(launcher.stdoutFd())));
  ASSERT_EQ(::kill(launcher.pid(), signal), 0);
  EXPECT_EQ(launcher.waitFor(), 128 + signal);  // the engine's status: the signal ended it
  EXPECT_NE(::kill(engine, 0), 0) << "the engine runs on";
  EXPECT_TRUE(noRunFolderLeft(p));
}

TEST(Foreground, ASignalThatComesWhileTheEngineStartsReachesIt) {
  Project p;
  // The engine's program signals the launcher as it starts, before it is the engine.
  p.useJavaScript("case \"$*\" in *ZarnNoDaemonMain*) kill -TERM $PPID;; esac\nexec '" +
                  (e2e::systemJavaHome() / "bin" / "java").string() + "' \"$@\"\n");
  platform::Process launcher = p.startZarn({"--no-daemon", "sleep", "60000"});
  EXPECT_EQ(launcher.waitFor(), 128 + SIGTERM);
  EXPECT_EQ(testsupport::processesNaming(p.dir().string()), std::vector<pid_t>{}) << "the engine runs on";
  EXPECT_TRUE(noRunFolderLeft(p));
}

// The keyboard's signals are the engine's: the terminal sends them to it as well, and the launcher stays.
class AKeyboardSignalToTheLauncher : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, AKeyboardSignalToTheLauncher, ::testing::Values(SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string("SIG") + ::sigabbrev_np(info.param); });

TEST_P(AKeyboardSignalToTheLauncher, IsIgnoredByItWhileTheEngineRuns) {
  Project p;
  platform::Process launcher = p.startZarn({"--no-daemon", "pid", "copy-lines", "1"});
  const pid_t engine = static_cast<pid_t>(std::stol(e2e::readLine(launcher.stdoutFd())));
  ASSERT_EQ(::kill(launcher.pid(), GetParam()), 0);  // an ignored signal is dropped as it is sent
  ASSERT_EQ(::write(launcher.stdinFd(), "go\n", 3), 3);
  EXPECT_EQ(e2e::readLine(launcher.stdoutFd()), "go");
  EXPECT_EQ(launcher.waitFor(), 0);
  EXPECT_NE(::kill(engine, 0), 0);
  EXPECT_TRUE(noRunFolderLeft(p));
}

TEST(Foreground, TheCommandLineAndEnvironmentOfTheEngine) {
  Project p;
  // Options come from the header, the command line and the environment in one run, and the engine
  // is asked to print what it received from each.
  p.writeHeader({"zarn-jvm-version: system", "zarn-jvm-opts: [-Dfrom.header=1]", "zarn-opts: [--ticker, \"false\"]"});
  auto r = p.zarn({"-Dzarn.forwarded=yes", "-DZARN_FLAG=on", "-Dos.name=ignored", "--no-daemon", "info", "args",
                   "jvm-args", "prop", "zarn.forwarded", "prop", "os.name", "env", "ZARN_WORKSPACE_ROOT", "env",
                   "ZARN_ENABLE_STATIC_CHECKS", "env", "ZARN_EXECUTABLE_PATH", "env", "JDK_JAVA_OPTIONS", "cwd"},
                  "", {{"JAVA_OPTS", " -Dfrom.java.opts=1 "}, {"ZARN_SERVER_TIMEOUT_MILLIS", "5000"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines(r.out);
  // The engine reports its folder with "/./" in the path, so the prefix contains it too. The name
  // after it changes with each run, and only its length is checked.
  const std::string runFolderPrefix = "run-folder: " + p.dir().string() + "/./out/zarn-no-daemon/";
  bool sawRunFolder = false;
  for (const auto& l : out) {
    if (l.rfind(runFolderPrefix, 0) == 0) {
      sawRunFolder = true;
      EXPECT_EQ(l.size(), runFolderPrefix.size() + 8) << l;  // 8 hex digits
    }
  }
  EXPECT_TRUE(sawRunFolder) << r.out;
  EXPECT_TRUE(contains(out, "main: ZarnNoDaemonMain")) << r.out;
  EXPECT_TRUE(contains(out, "mode: regular"));
  EXPECT_TRUE(contains(out, "file-locks: false"));
  // The run's words: the zarn-opts words, then the command line as given.
  const auto first = std::find(out.begin(), out.end(), "--ticker");
  // The iterator is advanced and dereferenced below, so the test must stop if the word is missing.
  // The -D words that came first on the command line are not in this list: --no-daemon follows the
  // header's words directly.
  ASSERT_NE(first, out.end()) << r.out;
  EXPECT_EQ(*(first + 1), "false");
  EXPECT_EQ(*(first + 2), "--no-daemon");
  EXPECT_EQ(*(first + 3), "info");
  // Some of these are derived: the timeout variable of 5000 becomes -Dzarn.server_timeout=5000,
  // and the JAVA_OPTS value loses its outer spaces.
  for (const char* option : {"-DZARN_FLAG=on", "-Dzarn.server_timeout=5000", "-Dfile.encoding=UTF-8",
                             "-Dsun.stdout.encoding=UTF-8", "-Dsun.stderr.encoding=UTF-8", "-Dfrom.header=1",
                             "-Dzarn.forwarded=yes", "-Dfrom.java.opts=1"}) {
    EXPECT_TRUE(contains(out, option)) << option << "\n" << r.out;
  }
  EXPECT_FALSE(contains(out, "-Dos.name=ignored")) << "host properties are not forwarded";
  // The answer to "prop zarn.forwarded" shows that the property is set inside the engine and not
  // merely listed among its arguments.
  EXPECT_TRUE(contains(out, "yes"));
  EXPECT_TRUE(contains(out, p.dir().string()));  // ZARN_WORKSPACE_ROOT
  EXPECT_TRUE(contains(out, "true"));            // ZARN_ENABLE_STATIC_CHECKS
  EXPECT_TRUE(contains(out, fs::canonical(testsupport::zarnBinary()).string()));
  EXPECT_TRUE(contains(out, "-Dfrom.java.opts=1"));  // JDK_JAVA_OPTIONS, trimmed
  const std::string sandboxSuffix = "/sandbox";
  // This line is the engine's working directory. Its middle part is the changing run folder name,
  // so only the beginning and the end are compared, with the size tested first to keep the
  // subtraction from wrapping.
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const std::string& l) {
    return l.rfind(p.dir().string() + "/out/zarn-no-daemon/", 0) == 0 && l.size() > sandboxSuffix.size() &&
           l.compare(l.size() - sandboxSuffix.size(), sandboxSuffix.size(), sandboxSuffix) == 0;
  })) << r.out;
  EXPECT_TRUE(noRunFolderLeft(p));
}

TEST(Foreground, TheTerminalSizeWithoutAndWithAConsole) {
  Project p;
  // The output goes to the test and not to a terminal, so there is no size to report.
  auto plain = p.zarn({"--no-daemon", "terminfo"});
  EXPECT_EQ(plain.out, "0 0\n") << plain.err;

  // On a pseudo-terminal of 100 columns and 40 rows the engine reads that size.
  auto [launcher, master] = p.startZarnOnTerminal({"--no-daemon", "terminfo"}, 100, 40);
  // The terminal is read before waiting for the launcher, because a full terminal buffer would
  // block its writes and it would never exit.
  const std::string output = e2e::readTerminalToEnd(master, 30000);
  EXPECT_EQ(launcher.waitFor(), 0) << output;
  ::close(master);
  // A search is used instead of an exact comparison because a terminal normally turns each newline
  // into a carriage return and a newline.
  EXPECT_NE(output.find("100 40"), std::string::npos) << output;
}

}  // namespace
