/*
 * Checks that signals sent to this process while a SignalForwarding exists are recorded and passed
 * to the child in waitFor. That call gives the child's exit status, or 128 plus the signal's
 * number when a signal ended it. The object has to exist before SIGTERM or SIGUSR2 is raised,
 * because their default action would end the test program.
 */
#include "platform/SignalForwarding.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

platform::Process startSleep() {
  platform::ProcessSpec spec;
  // Long enough that only a forwarded signal ends it in time; a lost one would show as a long
  // wait.
  spec.argv = {"sleep", "600"};
  return platform::Process::start(spec);
}

TEST(SignalForwarding, ASignalThatCameBeforeTheChildStartedIsPassedOnWhenTheWaitStarts) {
  platform::SignalForwarding forwarding;
  ASSERT_EQ(::raise(SIGTERM), 0);  // handled on this thread before raise returns
  EXPECT_EQ(forwarding.received(), SIGTERM);
  platform::Process child = startSleep();
  // The child did not exist when the signal came, so the recorded one has to be sent now: 128 + 15
  // = 143.
  EXPECT_EQ(forwarding.waitFor(child), 128 + SIGTERM);
}

TEST(SignalForwarding, ASignalFromAnotherThreadDuringTheWaitIsPassedOn) {
  platform::SignalForwarding forwarding;
  platform::Process child = startSleep();
  // May arrive before or during the wait; the result has to be the same.
  std::thread sender([] { ::kill(::getpid(), SIGUSR2); });
  EXPECT_EQ(forwarding.waitFor(child), 128 + SIGUSR2);
  sender.join();
  EXPECT_EQ(forwarding.received(), SIGUSR2);
}

TEST(SignalForwarding, AChildThatEndsByItselfGivesItsStatus) {
  platform::SignalForwarding forwarding;
  platform::ProcessSpec spec;
  spec.argv = {"sh", "-c", "exit 7"};
  platform::Process child = platform::Process::start(spec);
  EXPECT_EQ(forwarding.waitFor(child), 7);
  EXPECT_EQ(forwarding.received(), std::nullopt);
}

// Atomic because a signal handler changes it.
std::atomic<int> customHandlerCalls{0};

TEST(SignalForwarding, LeavesASignalThatIsIgnoredOrHandledAloneAndPutsTheOldActionsBack) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction custom {};
  custom.sa_handler = [](int) { customHandlerCalls.fetch_add(1); };
  struct sigaction oldHup {};
  struct sigaction oldUsr1 {};
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &oldHup), 0);
  ASSERT_EQ(::sigaction(SIGUSR1, &custom, &oldUsr1), 0);
  {
    // The inner block ends the object's life, so that the checks after it see the restored
    // actions.
    platform::SignalForwarding forwarding;
    ASSERT_EQ(::raise(SIGHUP), 0);  // under nohup, say: the launcher and its child stay deaf to it
    EXPECT_EQ(forwarding.received(), std::nullopt);
    ASSERT_EQ(::raise(SIGUSR1), 0);  // a profiler's, say: not a request to end
    EXPECT_EQ(customHandlerCalls.load(), 1);
    ASSERT_EQ(::raise(SIGUSR2), 0);
    EXPECT_EQ(forwarding.received(), SIGUSR2);
  }
  ASSERT_EQ(::raise(SIGUSR1), 0);
  EXPECT_EQ(customHandlerCalls.load(), 2);
  struct sigaction now {};
  // A null new action only reads the current one.
  ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // Puts back what was there before the test and also gives the action in force until now, which
  // must still be to ignore.
  ASSERT_EQ(::sigaction(SIGHUP, &oldHup, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ASSERT_EQ(::sigaction(SIGUSR1, &oldUsr1, nullptr), 0);
}

}  // namespace
