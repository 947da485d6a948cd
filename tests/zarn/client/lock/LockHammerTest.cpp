// Many processes take one lock at the same time; the critical section of lock_hammer fails when two of
// them are inside at once, and the shared counter shows a lost update.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LockTestSupport.hpp"
#include "support/TestSupport.hpp"

namespace {

void hammer(const std::string& flavour) {
  testsupport::TempDir dir;
  const std::string folder = dir.path().string();
  const int processes = 8;
  const int iterations = 120;  // a quarter of them end holding the lock
  std::vector<platform::Process> workers;
  for (int i = 0; i < processes; ++i) {
    workers.push_back(locktest::startHammer({"hammer", flavour, folder, std::to_string(iterations)}));
  }
  for (auto& w : workers) EXPECT_EQ(w.waitFor(), 0);
  EXPECT_EQ(testsupport::readFile(dir / "counter"), std::to_string(processes * iterations));
}

TEST(LockHammer, ProcessIdLocksAdmitOneProcessAtATime) { hammer("pid"); }

TEST(LockHammer, FileLocksAdmitOneProcessAtATime) { hammer("file"); }

}  // namespace
