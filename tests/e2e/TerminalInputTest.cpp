// Standard input from a terminal in daemon mode: the end-of-file key (Ctrl-D on an empty line) makes a read of
// 0 bytes, and the terminal is read on afterwards, as the engine's interactive runs expect.

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e/Project.hpp"

namespace {

using e2e::Project;

void type(int master, const std::string& keys) {
  ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

TEST(TerminalInput, LinesAfterAnEndOfFileKeyReachTheEngine) {
  Project p;
  ASSERT_EQ(p.zarn({"exit", "0"}).status, 0);  // the daemon is up, and not on the terminal
  auto [launcher, master] = p.startZarnOnTerminal({"copy-lines", "2"}, 80, 24);
  // Without echo, the lines that come back are the engine's copies.
  struct termios modes {};
  ASSERT_EQ(::tcgetattr(master, &modes), 0);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(::tcsetattr(master, TCSANOW, &modes), 0);

  // Each end-of-file key ends an empty line: a read gives 0 bytes, then the next line.
  type(master, "\x04");
  type(master, "one\n");
  type(master, "\x04");
  type(master, "two\n");
  const std::string output = e2e::readTerminalToEnd(master, 60000);
  ::close(master);
  if (launcher.isAlive()) ::kill(launcher.pid(), SIGKILL);  // the lines never came: do not wait for ever
  EXPECT_EQ(launcher.waitFor(), 0) << output;
  EXPECT_EQ(output, "one\r\ntwo\r\n");
}

}  // namespace
