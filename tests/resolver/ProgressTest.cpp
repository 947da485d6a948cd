// The refreshed progress display: active downloads drawn in place, finished ones printed once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/Process.hpp"
#include "resolver/Cache.hpp"

namespace {

// What the display writes; `waitFor` lets the body wait (without a time limit of its own) until a text
// has been drawn.
std::string capture(const std::function<void(resolver::ProgressLogger&, const std::function<void(const std::string&)>&)>& body,
                    int height = 24) {
  int fds[2];
  // Without O_NONBLOCK, drain would hang in read once the pipe is empty, because the write end is
  // still open.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::string out;
  auto drain = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  };
  auto waitFor = [&](const std::string& text) {
    // Gives up quietly after 2000 rounds of 5 ms, about 10 seconds; the caller's expectations on
    // the output then report the missing text.
    for (int i = 0; i < 2000 && out.find(text) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      drain();
    }
  };
  {
    // The logger lives only in this block, so what it writes up to the end of its destructor is in
    // the pipe before the last drain.
    resolver::ProgressLogger::Options o;
    o.fd = fds[1];
    o.style = resolver::ProgressLogger::Style::Refresh;
    o.height = height;
    resolver::ProgressLogger logger(o);
    body(logger, waitFor);
  }
  ::close(fds[1]);
  drain();
  ::close(fds[0]);
  return out;
}

TEST(Progress, RedrawsActiveDownloadsAndPrintsFinishedOnesOnce) {
  std::string out = capture([](resolver::ProgressLogger& log, const auto& waitFor) {
    auto a = log.downloadStarted("https://h/a.jar");
    log.downloadProgress(a, 512, 1024);
    // Waits for the half-way state to be drawn; otherwise the next progress call could replace it
    // before any redraw.
    waitFor("512 B");
    log.downloadProgress(a, 1024, 1024);
    log.downloadFinished(a, true);
    auto b = log.downloadStarted("https://h/b.jar");
    log.downloadFinished(b, false);
    log.message("Extracting something");
  });
  // 512 of 1024 bytes is 50.0%, which fills 10 of the bar's 20 cells. Each download takes two
  // lines, each cleared with ESC[2K before it is written.
  EXPECT_NE(out.find("\x1b[2Khttps://h/a.jar\n\x1b[2K   50.0% [##########          ] 512 B"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[2Khttps://h/a.jar\n\x1b[2K  100.0% [####################] 1.0 KiB"), std::string::npos) << out;
  EXPECT_NE(out.find("Failed to download https://h/b.jar\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Extracting something\n"), std::string::npos) << out;
  // Finished lines appear once; the display moves back up over what it drew before.
  std::size_t first = out.find("100.0%");
  EXPECT_EQ(out.find("100.0%", first + 1), std::string::npos) << out;
  // ESC[2A moves the cursor up two lines, the height of one active download.
  EXPECT_NE(out.find("\x1b[2A"), std::string::npos) << out;
}

TEST(Progress, KeepsWithinTheTerminalHeight) {
  std::string out = capture(
      [](resolver::ProgressLogger& log, const auto& waitFor) {
        for (int i = 0; i < 10; ++i) log.downloadStarted("https://h/" + std::to_string(i) + ".jar");
        waitFor("more downloads)");
      },
      8);
  // With 8 lines, downloads 0 to 2 take two lines each and the summary one, 7 in all; the other 10
  // - 3 = 7 downloads are only counted.
  EXPECT_NE(out.find("https://h/2.jar\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("https://h/3.jar\n"), std::string::npos) << out;
  EXPECT_NE(out.find("(7 more downloads)"), std::string::npos) << out;
}

}  // namespace
