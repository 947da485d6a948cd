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
#include <sstream>
#include <thread>

#include "platform/Environment.hpp"
#include "platform/Process.hpp"
#include "support/ChildModes.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// Gone, or a zombie that nobody has reaped yet.
bool hasEnded(pid_t pid) {
  std::error_code ec;
  if (!fs::exists("/proc/" + std::to_string(pid), ec)) return true;
  try {
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
  } catch (const std::exception&) {
    return true;
  }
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
pid_t startDetachedSleep() {
  auto r = testsupport::run({"sh", "-c", "setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $!"});
  return static_cast<pid_t>(std::stol(r.out));
}

TEST(TestCleanUp, EndsTaggedProcessesThatDetachedFromTheTest) {
  const pid_t detached = startDetachedSleep();
  ASSERT_FALSE(hasEnded(detached));
  testsupport::endTaggedProcesses();
  EXPECT_TRUE(hasEnded(detached));
}

TEST(TestCleanUp, EndsProcessesNamingAText) {
  testsupport::TempDir dir;
  const fs::path program = dir / "sleep";  // a copy whose command line names the folder
  fs::copy_file("/bin/sleep", program);
  auto r = testsupport::run({"sh", "-c", "setsid '" + program.string() + "' 600 </dev/null >/dev/null 2>&1 & echo $!"});
  const pid_t named = static_cast<pid_t>(std::stol(r.out));
  const pid_t other = startDetachedSleep();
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
  std::cout << startDetachedSleep() << " " << dir->path().string() << std::endl;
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
  long sleeper = 0;
  std::string folder;
  ASSERT_TRUE(said >> sleeper >> folder);

  EXPECT_TRUE(waitFor([&] { return hasEnded(static_cast<pid_t>(sleeper)); })) << "the process is left";
  EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); })) << "the folder is left";
  if (!hasEnded(static_cast<pid_t>(sleeper))) ::kill(static_cast<pid_t>(sleeper), SIGKILL);
  testsupport::removeFolder(folder);
}

}  // namespace
