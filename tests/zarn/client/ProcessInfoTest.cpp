#include "zarn/client/ProcessInfo.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/Process.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/OsProcess.hpp"
#include "zarn/client/lock/PidLock.hpp"

namespace {

namespace fs = std::filesystem;
using zarn::client::NoProcess;
using zarn::client::OsProcess;
using zarn::client::ProcessInfo;

// The start time in milliseconds worked out here from /proc, independently of the code under test.
long long expectedStartMillis(pid_t pid) {
  long long btime = -1;
  std::istringstream stat(testsupport::readFile("/proc/stat"));
  for (std::string key; stat >> key;) {
    if (key == "btime") {
      stat >> btime;
      break;
    }
    stat.ignore(1 << 20, '\n');
  }
  std::string line = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int number = 3; number <= 22; ++number) fields >> field;  // fields 3 to 22
  long long ticks = std::stoll(field);
  return btime * 1000 + ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// A copy of sleep under a name with blanks and parentheses, which ends up in field 2 of its stat line.
platform::Process startOddlyNamedSleep(const testsupport::TempDir& dir) {
  fs::path program = dir / "a) b (c";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  platform::ProcessSpec spec;
  spec.argv = {program.string(), "60"};
  return platform::Process::start(spec);
}

long long nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ProcessInfo, TheBootTimeIsTheOneOfProcStat) {
  const std::int64_t bootTime = ProcessInfo::bootTimeSeconds();
  // The file's value is computed anew at each read, from the clocks that the launcher reads.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ProcessInfo::bootTimeFromProcStat(), bootTime);
}

TEST(ProcessInfo, StartTimeFollowsBootTimeAndStartTicks) {
  EXPECT_EQ(*ProcessInfo::startTimeMillis(::getpid()), expectedStartMillis(::getpid()));
  EXPECT_EQ(zarn::client::lock::PidLock::ownStartTime(), expectedStartMillis(::getpid()));

  testsupport::TempDir dir;
  long long before = nowMillis();
  platform::Process child = startOddlyNamedSleep(dir);
  long long millis = *ProcessInfo::startTimeMillis(child.pid());
  EXPECT_EQ(millis, expectedStartMillis(child.pid()));
  // Plausible as a wall-clock time: the boot time has whole seconds, and clocks may be a little apart.
  EXPECT_GT(millis, before - 5000);
  EXPECT_LT(millis, nowMillis() + 5000);
  ::kill(child.pid(), SIGKILL);
  child.waitFor();
}

TEST(ProcessInfo, LivenessEndsWithTheProcessAndZombiesCountAsEnded) {
  testsupport::TempDir dir;
  platform::Process child = startOddlyNamedSleep(dir);
  EXPECT_TRUE(ProcessInfo::isAlive(child.pid()));
  EXPECT_EQ(ProcessInfo::stat(child.pid())->state == 'Z', false);
  ::kill(child.pid(), SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, child.pid(), &info, WEXITED | WNOWAIT), 0);  // ended, not reaped: a zombie
  EXPECT_TRUE(ProcessInfo::stat(child.pid()).has_value());
  EXPECT_FALSE(ProcessInfo::isAlive(child.pid()));
  EXPECT_FALSE(OsProcess::find(child.pid()));
  child.waitFor();
  EXPECT_FALSE(ProcessInfo::stat(child.pid()).has_value());
  EXPECT_FALSE(ProcessInfo::startTimeMillis(child.pid()).has_value());

  for (long long pid : {0LL, -1LL, 1LL << 40}) EXPECT_FALSE(ProcessInfo::isAlive(pid)) << pid;
}

TEST(OsProcess, ChildCountsAsEndedAtOnce) {
  platform::ProcessSpec spec;
  spec.argv = {"sleep", "60"};
  platform::Process child = platform::Process::start(spec);
  pid_t pid = child.pid();
  OsProcess server(std::move(child));
  EXPECT_TRUE(server.isAlive());
  EXPECT_EQ(server.toString(), "LaunchedServer.OsProcess{process=" + std::to_string(pid) + "}");
  ::kill(pid, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(server.isAlive());  // reaped here, not left as a zombie
  EXPECT_FALSE(ProcessInfo::stat(pid).has_value());
}

TEST(OsProcess, FoundByIdUntilItEndsOrTheIdIsReused) {
  testsupport::TempDir dir;
  platform::Process child = startOddlyNamedSleep(dir);
  auto found = OsProcess::find(child.pid());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->isAlive());
  EXPECT_EQ(found->toString(), "LaunchedServer.OsProcess{process=" + std::to_string(child.pid()) + "}");
  // The same id with another start: what a reused id looks like.
  auto stat = ProcessInfo::stat(child.pid());
  EXPECT_FALSE(OsProcess::withStartTicks(child.pid(), stat->startTicks + 1)->isAlive());
  ::kill(child.pid(), SIGKILL);
  child.waitFor();
  EXPECT_FALSE(found->isAlive());
  EXPECT_FALSE(OsProcess::find(child.pid()));

  EXPECT_FALSE(NoProcess(-5).toString().empty());
}

}  // namespace
