// The clean-up of what tests leave behind: processes that detach from the test, and what a test program that
// crashes leaves (its processes and temporary folders), which its guardian ends and removes.

#include "support/TestCleanUp.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/Environment.hpp"
#include "platform/Process.hpp"
#include "support/ChildModes.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// A process by its id and its start time (in clock ticks after boot): on a busy machine an id is soon given
// to another process, which must not count as the one the test started.
struct Started {
  pid_t pid = 0;
  std::string startTime;
};

// The state letter and the start time from /proc/<pid>/stat, or nothing when there is no such process.
std::optional<std::pair<char, std::string>> statOf(pid_t pid) {
  std::string stat;
  try {
    stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));  // the state is the third field, the start time the 22nd
  std::string field, start;
  char state = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3) state = field[0];
    if (i == 22) start = field;
  }
  return std::make_pair(state, start);
}

Started identify(pid_t pid) {
  const auto stat = statOf(pid);
  return {pid, stat ? stat->second : ""};
}

// Gone, a zombie that nobody has reaped yet, or its id now another process's.
bool hasEnded(const Started& process) {
  const auto stat = statOf(process.pid);
  return !stat || stat->first == 'Z' || stat->first == 'X' || stat->second != process.startTime;
}

// Only to turn a hang into a failure.
template <typename Condition>
bool waitFor(Condition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A process in a session of its own whose parent has already ended, as a daemon is: the test holds nothing of
// it but its id.
Started startDetachedSleep() {
  auto r = testsupport::run({"sh", "-c", "setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $!"});
  return identify(static_cast<pid_t>(std::stol(r.out)));
}

TEST(TestCleanUp, EndsTaggedProcessesThatDetachedFromTheTest) {
  const Started detached = startDetachedSleep();
  ASSERT_FALSE(hasEnded(detached));
  testsupport::endTaggedProcesses();
  EXPECT_TRUE(hasEnded(detached));
}

TEST(TestCleanUp, EndsProcessesNamingAText) {
  testsupport::TempDir dir;
  const fs::path program = dir / "sleep";  // a copy whose command line names the folder
  fs::copy_file("/bin/sleep", program);
  auto r = testsupport::run({"sh", "-c", "setsid '" + program.string() + "' 600 </dev/null >/dev/null 2>&1 & echo $!"});
  const Started named = identify(static_cast<pid_t>(std::stol(r.out)));
  const Started other = startDetachedSleep();
  ASSERT_FALSE(hasEnded(named));
  testsupport::endProcessesNaming(dir.path().string());
  EXPECT_TRUE(hasEnded(named));
  EXPECT_FALSE(hasEnded(other));
}

// A test program of its own (no tag in its environment) that leaves a detached process and a temporary
// folder, says which, and crashes.
ZARN_TEST_CHILD_MODE(LeaveThingsAndCrash) {
  testsupport::installTestCleanUp();
  auto* dir = new testsupport::TempDir;  // never destroyed
  testsupport::writeFile(*dir / "inside/file", "x");
  const Started sleeper = startDetachedSleep();
  std::cout << sleeper.pid << " " << sleeper.startTime << " " << dir->path().string() << std::endl;
  std::abort();
}

TEST(TestCleanUp, TheGuardianEndsAndRemovesWhatACrashedProgramLeft) {
  platform::ProcessSpec spec;
  spec.argv = testsupport::childModeCommand("LeaveThingsAndCrash");
  auto env = platform::env::all();
  env.erase(testsupport::kProcessTagVariable);
  spec.environment = env;
  spec.out = platform::Redirect::pipe();
  spec.err = platform::Redirect::discard();
  platform::Process program = platform::Process::start(spec);
  std::istringstream said(program.readAllStdout());
  EXPECT_EQ(program.waitFor(), 128 + SIGABRT);
  Started sleeper;
  std::string folder;
  ASSERT_TRUE(said >> sleeper.pid >> sleeper.startTime >> folder);

  EXPECT_TRUE(waitFor([&] { return hasEnded(sleeper); })) << "the process is left";
  EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); })) << "the folder is left";
  if (!hasEnded(sleeper)) ::kill(sleeper.pid, SIGKILL);
  testsupport::removeFolder(folder);
}

}  // namespace
