// The terminal size in daemon mode: "0 0", written once, without a console; on a console the size, and the
// new size after the terminal is resized while the build runs, both when the terminal is the launcher's
// controlling one (it is told of resizes) and when it is not (it looks every 100 ms).

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/Project.hpp"
#include "platform/Environment.hpp"
#include "platform/Files.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

// What the file holds now ("" when it is missing).
std::string contentOf(const fs::path& file) {
  try {
    return platform::files::readIfExists(file, 64).value_or("");
  } catch (const std::exception&) {
    return "";
  }
}

// Waits (with a generous bound) until the file holds the text; gives what it held last.
std::string awaitContent(const fs::path& file, const std::string& text) {
  std::string last;
  for (int i = 0; i < 60000; ++i) {
    last = contentOf(file);
    if (last == text) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return last;
}

TEST(TerminalSize, WithoutAConsoleTheSizeIsWrittenOnceAsZeros) {
  Project p;
  auto first = p.zarn({"terminfo"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "0 0\n");
  const fs::path terminfo = p.daemonDir() / "terminfo";
  const auto written = fs::last_write_time(terminfo);
  // A later launcher on no console either finds the file right and leaves it alone.
  auto second = p.zarn({"sleep", "300", "terminfo"});
  EXPECT_EQ(second.out, "0 0\n");
  EXPECT_EQ(fs::last_write_time(terminfo), written);
}

class OnAConsole : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Terminals, OnAConsole, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ControllingTerminal" : "OtherTerminal"; });

TEST_P(OnAConsole, TheSizeFollowsTheTerminalWhileTheBuildRuns) {
  const bool controlling = GetParam();
  Project p;
  ASSERT_EQ(p.zarn({"exit", "0"}).status, 0);  // the daemon is up
  auto [launcher, master] = p.startZarnOnTerminal({"copy-lines", "1", "terminfo"}, 100, 40, controlling);

  const fs::path terminfo = p.daemonDir() / "terminfo";
  EXPECT_EQ(awaitContent(terminfo, "100 40"), "100 40");
  struct winsize ws {};
  ws.ws_col = 120;
  ws.ws_row = 50;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(awaitContent(terminfo, "120 50"), "120 50");

  const std::string line = "go\n";
  ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  const std::string output = e2e::readTerminalToEnd(master, 60000);
  EXPECT_EQ(launcher.waitFor(), 0) << output;
  ::close(master);
  EXPECT_NE(output.find("120 50"), std::string::npos) << output;
}

}  // namespace
