// The launcher log: repeated cycles of messages are kept once with a count, and the whole stays bounded.

#include "zarn/launcher/LauncherLog.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using zarn::launcher::LauncherLog;

// The lines without their stamps.
std::vector<std::string> messages(const LauncherLog& log) {
  // Compiled once and shared by all calls. The anchor at the start keeps a stamp inside a message
  // from being removed.
  static const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
  std::vector<std::string> out;
  // A line without a stamp passes through unchanged.
  for (const auto& line : log.lines()) out.push_back(std::regex_replace(line, stamp, ""));
  return out;
}

LauncherLog logOf(const std::vector<std::string>& added) {
  LauncherLog log;
  for (const auto& m : added) log.add(m);
  return log;
}

// The count is of the further rounds, not of all: three times "a" is one kept line and "2 more
// times". A cycle may begin after other lines, as the one behind "x" does.
TEST(LauncherLog, RepeatedCyclesAreKeptOnceWithACount) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"a", "a", "a", "b"}, {"a", "(the last 1 line repeated 2 more times)", "b"}},
      {{"x", "a", "b", "c", "a", "b", "c", "a", "b", "c", "y"},
       {"x", "a", "b", "c", "(the last 3 lines repeated 2 more times)", "y"}},
      // A cycle that was begun again but not completed is kept as it came.
      {{"a", "b", "a", "b", "a", "z"}, {"a", "b", "(the last 2 lines repeated 1 more time)", "a", "z"}},
      {{"a", "b", "c", "a", "d"}, {"a", "b", "c", "a", "d"}},
      // A repetition under way is shown too.
      {{"s", "p", "q", "p", "q"}, {"s", "p", "q", "(the last 2 lines repeated 1 more time)"}},
  };
  for (const auto& c : cases) {
    // The log is read through a const reference, so showing a repetition that is still under way
    // must not close it.
    EXPECT_EQ(messages(logOf(c.added)), c.kept) << ::testing::PrintToString(c.added);
  }
}

TEST(LauncherLog, ARetriedCheckStaysSmall) {
  LauncherLog log;
  log.add("attempt");
  for (int i = 0; i < 100000; ++i) {
    log.add("The daemon lock is not available, there is already a server running.");
    log.add("Trying to read the process ID of a running daemon from /p/out/zarn-daemon/processId");
    log.add("Read PID exception: platform.IOError: out/zarn-daemon/processId: No such file or directory");
  }
  const auto kept = messages(log);
  // "attempt", one round of three lines and the count make five. The first of the 100000 rounds is
  // the one kept, which leaves 99999. The assertion stops the test before kept[4] could be read
  // out of range.
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[4], "(the last 3 lines repeated 99999 more times)");
}

TEST(LauncherLog, KeepsTheFirstAndTheLatestLinesOfAnEndlessLog) {
  LauncherLog log;
  const std::size_t total = LauncherLog::headLines + LauncherLog::tailLines + 500;
  // The number makes every line different, so no cycle is folded and only the bound can shorten
  // the log.
  for (std::size_t i = 0; i < total; ++i) log.add("line " + std::to_string(i));
  const auto kept = messages(log);
  // The total is 500 above what both ends hold, and one note stands in for those 500 between them.
  ASSERT_EQ(kept.size(), LauncherLog::headLines + 1 + LauncherLog::tailLines);
  EXPECT_EQ(kept.front(), "line 0");
  // The last line of the head is checked as well as the first, so a head that is cut short or
  // shifted would show.
  EXPECT_EQ(kept[LauncherLog::headLines - 1], "line " + std::to_string(LauncherLog::headLines - 1));
  EXPECT_EQ(kept[LauncherLog::headLines], "(500 lines left out)");
  EXPECT_EQ(kept.back(), "line " + std::to_string(total - 1));
}

}  // namespace
