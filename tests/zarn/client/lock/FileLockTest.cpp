#include "zarn/client/lock/FileLock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "LockTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using zarn::client::lock::FileLock;
using zarn::client::lock::Locks;

TEST(FileLock, FilesExistAsSoonAsThePairIsMade) {
  testsupport::TempDir dir;
  Locks locks = Locks::forDirectory(dir.path().string(), true);
  EXPECT_TRUE(fs::exists(dir / "launcherLock"));
  EXPECT_TRUE(fs::exists(dir / "daemonLock"));
  EXPECT_TRUE(locks.launcherLock->probe());
  EXPECT_THAT(locks.daemonLock->toString(),
              testing::MatchesRegex("FileLock\\{@[0-9a-f]+, path='" + dir.path().string() + "/daemonLock'\\}"));
}

TEST(FileLock, HeldByAnotherProcessUntilItReleasesOrEnds) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  Locks locks = Locks::files(folder);
  {
    locktest::Holder holder("file", folder);
    ASSERT_TRUE(holder.locked());
    EXPECT_FALSE(locks.launcherLock->probe());
    // The system names the holder: a launcher compares it with the daemon's processId.
    ASSERT_TRUE(locks.launcherLock->heldBy());
    EXPECT_EQ(locks.launcherLock->heldBy()->pid, holder.pid());
    EXPECT_FALSE(locks.launcherLock->tryLock()->isLocked());
    EXPECT_TRUE(locks.daemonLock->probe());
    EXPECT_FALSE(locks.daemonLock->heldBy());
  }
  EXPECT_TRUE(locks.launcherLock->probe());
  EXPECT_FALSE(locks.launcherLock->heldBy());

  // A holder that is killed: the operating system gives the lock up.
  platform::Process killed = locktest::startHammer({"hold", "file", folder}, true);
  ASSERT_EQ(locktest::readLine(killed), "locked");
  EXPECT_FALSE(locks.launcherLock->probe());
  ::kill(killed.pid(), SIGKILL);
  killed.waitFor();
  auto held = locks.launcherLock->lock();
  EXPECT_TRUE(fs::exists(dir / "launcherLock"));
}

TEST(FileLock, OwnLockIsNotFreeAndSurvivesOtherHandlesOfTheFile) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  Locks locks = Locks::files(folder);
  auto held = locks.launcherLock->lock();
  // A probe of this process must neither call its own lock free nor drop it.
  EXPECT_FALSE(locks.launcherLock->probe());
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "held");
  {
    // Another object of the same file, made and destroyed (its descriptor would drop the lock if it had
    // one of its own), and its attempts while the lock is held.
    Locks second = Locks::files(folder);
    EXPECT_FALSE(second.launcherLock->tryLock()->isLocked());
    EXPECT_FALSE(second.launcherLock->probe());
  }
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "held");
  held->release();
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "free");
  auto attempt = locks.launcherLock->tryLock();
  EXPECT_TRUE(attempt->isLocked());
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "held");
}

// A launcher probes the daemon lock again and again while it waits for the daemon it started to take it: the
// probes must never make that daemon find the lock held.
TEST(FileLock, ProbesNeverKeepAnotherProcessFromTakingTheLock) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  Locks locks = Locks::files(folder);
  platform::Process taker = locktest::startHammer({"try", "file", folder, "20000"});
  ASSERT_EQ(locktest::readLine(taker), "ready");
  std::atomic<bool> done = false;
  std::thread prober([&] {
    while (!done) locks.launcherLock->probe();
  });
  const std::string refused = locktest::readLine(taker);
  done = true;
  prober.join();
  EXPECT_EQ(taker.waitFor(), 0);
  EXPECT_EQ(refused, "0") << "attempts that found the lock held by the probes";
}

TEST(FileLock, ThreadsOfOneProcessTakeTurns) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  auto first = Locks::files(folder).launcherLock->lock();
  std::atomic<bool> secondHeld = false;
  std::thread other([&] {
    FileLock lock(folder + "/launcherLock");
    auto second = lock.lock();  // waits for the first to be released
    secondHeld = true;
    EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "held");
  });
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "held");
  EXPECT_FALSE(secondHeld);
  first->release();
  other.join();
  EXPECT_TRUE(secondHeld);
  EXPECT_EQ(locktest::probeFromOtherProcess("file", folder), "free");
}

}  // namespace
