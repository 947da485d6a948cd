#include "zarn/client/lock/PidLock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "LockTestSupport.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/ProcessInfo.hpp"

namespace {

namespace fs = std::filesystem;
using zarn::client::ProcessInfo;
using zarn::client::lock::Locks;
using zarn::client::lock::PidLock;

// The exact text a lock taken by this process must contain, with no line feed at the end.
std::string own() { return std::to_string(::getpid()) + ":" + std::to_string(PidLock::ownStartTime()); }

// The id of a process that has ended and been reaped.
std::string deadPid() {
  platform::ProcessSpec spec;
  spec.argv = {"true"};
  platform::Process p = platform::Process::start(spec);
  p.waitFor();
  // Should the system hand this id out again, the new process would have a later start time than
  // the one the test pairs it with.
  return std::to_string(p.pid());
}

TEST(PidLock, ContentDecidesWhetherTheLockIsHeld) {
  struct Case {
    std::string content;
    bool held;
  };
  const std::string pid = std::to_string(::getpid());
  const std::string start = std::to_string(PidLock::ownStartTime());
  // White space around the whole text, a plus sign and anything after a second colon are
  // tolerated. A space before the colon, an id that is zero or negative, or a start time off by a
  // single millisecond make the lock free.
  const Case cases[] = {
      {own(), true},
      {own() + "\n", true},
      {"  \t" + own() + " \r\n ", true},
      {"+" + pid + ":+" + start, true},
      {own() + ":ignored:parts", true},
      {own() + "::", true},
      {deadPid() + ":" + start, false},                               // the owner has ended
      {pid + ":" + std::to_string(PidLock::ownStartTime() + 1), false},  // a reused process id
      {pid, false},                                                   // only a number
      {pid + ":", false},
      {pid + ":later", false},
      {"me:" + start, false},
      {pid + " :" + start, false},
      {"0:" + start, false},
      {"-" + pid + ":" + start, false},
      {pid + ":99999999999999999999", false},  // out of range
      {"", false},
      {"\n", false},
  };
  testsupport::TempDir dir;
  const std::string path = (dir / "lock").string();
  for (const auto& c : cases) {
    SCOPED_TRACE("content '" + c.content + "'");
    testsupport::writeFile(path, c.content);
    PidLock lock(path);
    // The read-only checks come first, because tryLock rewrites the file when the lock is free.
    EXPECT_EQ(PidLock::isLockValid(path), c.held);
    EXPECT_EQ(lock.probe(), !c.held);
    auto attempt = lock.tryLock();
    EXPECT_EQ(attempt->isLocked(), !c.held);
    // A free lock is replaced by this process's own content; a held one is left alone.
    EXPECT_EQ(testsupport::readFile(path), c.held ? c.content : own());
    // Releasing a refused attempt must leave the file alone, since the lock was never its own; a
    // successful attempt removes it.
    attempt->release();
    EXPECT_EQ(fs::exists(path), c.held);
  }
}

TEST(PidLock, MissingOrUnreadableFileIsFree) {
  testsupport::TempDir dir;
  EXPECT_FALSE(PidLock::readLockInfo((dir / "missing").string()));
  fs::create_directory(dir / "folder");
  EXPECT_TRUE(PidLock((dir / "folder").string()).probe());  // a folder cannot be read as a file
  // The parser accepts a negative start time and drops the third part; whether such an owner
  // exists is decided separately.
  EXPECT_EQ(PidLock::parseLockInfo(" 12:-34:x\n"), (PidLock::LockInfo{12, -34}));
}

TEST(PidLock, TakenAndReleasedLeavesNoFile) {
  testsupport::TempDir dir;
  Locks locks = Locks::pid(dir.path().string());
  EXPECT_FALSE(fs::exists(dir / "launcherLock"));  // nothing exists before it is taken
  // The second round shows that the same lock object can be taken again after its release.
  for (int round = 0; round < 2; ++round) {
    auto held = locks.launcherLock->lock();
    EXPECT_EQ(testsupport::readFile(dir / "launcherLock"), own());
    EXPECT_FALSE(locks.launcherLock->probe());
    EXPECT_FALSE(locks.launcherLock->tryLock()->isLocked());  // held by this very process
    EXPECT_TRUE(locks.daemonLock->probe());                   // the two locks are separate
    held->release();
    held->release();  // a second release does nothing
    EXPECT_FALSE(fs::exists(dir / "launcherLock"));
    EXPECT_TRUE(locks.launcherLock->probe());
  }
  {
    auto scoped = locks.daemonLock->lock();
    EXPECT_TRUE(fs::exists(dir / "daemonLock"));
  }
  EXPECT_FALSE(fs::exists(dir / "daemonLock"));  // going out of scope releases it
}

TEST(PidLock, HeldByAnotherProcessUntilItEnds) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  Locks locks = Locks::pid(folder);
  {
    locktest::Holder holder("pid", folder);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(testsupport::readFile(dir / "launcherLock"),
              std::to_string(holder.pid()) + ":" + std::to_string(*ProcessInfo::startTimeMillis(holder.pid())));
    EXPECT_FALSE(locks.launcherLock->probe());
    ASSERT_TRUE(locks.launcherLock->heldBy());
    EXPECT_EQ(locks.launcherLock->heldBy()->pid, holder.pid());
    EXPECT_EQ(locks.launcherLock->heldBy()->startTicks, ProcessInfo::stat(holder.pid())->startTicks);
    EXPECT_FALSE(locks.launcherLock->tryLock()->isLocked());
  }
  EXPECT_TRUE(locks.launcherLock->probe());
  EXPECT_FALSE(locks.launcherLock->heldBy());
}

TEST(PidLock, StaleFileOfAKilledOwnerIsTakenOver) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  Locks locks = Locks::pid(folder);
  // Started without Holder because it must die while holding the lock; the open stdin pipe keeps
  // it waiting until then.
  platform::Process holder = locktest::startHammer({"hold", "pid", folder}, true);
  ASSERT_EQ(locktest::readLine(holder), "locked");
  EXPECT_FALSE(locks.launcherLock->probe());
  ::kill(holder.pid(), SIGKILL);
  // Reaping matters: a killed but unreaped child still has its id and start time in /proc and
  // could pass for a living owner.
  holder.waitFor();
  ASSERT_TRUE(fs::exists(dir / "launcherLock"));  // left behind
  EXPECT_TRUE(locks.launcherLock->probe());
  auto held = locks.launcherLock->lock();
  EXPECT_EQ(testsupport::readFile(dir / "launcherLock"), own());
  // Asked from outside, so the new content must convince another process that this one is the
  // owner.
  EXPECT_EQ(locktest::probeFromOtherProcess("pid", folder), "held");
}

TEST(PidLock, TextForm) {
  PidLock lock("/some/folder/daemonLock");
  // The hexadecimal part differs between objects, so only its form is matched.
  EXPECT_THAT(lock.toString(), testing::MatchesRegex("PidLock\\{@[0-9a-f]+, path='/some/folder/daemonLock'\\}"));
  // A relative folder stays relative in the path.
  EXPECT_THAT(Locks::pid("d").launcherLock->toString(), testing::EndsWith(", path='d/launcherLock'}"));
}

}  // namespace
