// The stand-in engine against its contract with the launcher, run as a real JVM: the daemon's lock and files in
// both lock flavours, client runs over loopback with the initialisation message and the framed answer, and the
// foreground main classes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StandInEngine.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/lock/Lock.hpp"

namespace zarn::client::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPattern = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_\n";

// The output expected from the words bytes and bytes-err: the 64 characters of kPattern over and
// over. 1000000 bytes are exactly 15625 rounds; 300 bytes are four rounds and 44 characters more,
// ending in H.
std::string patternBytes(std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out += kPattern[i % kPattern.size()];
  return out;
}

class StandInDaemonTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp;
  // Must stay declared after tmp, whose path its initialiser reads. The daemons are locals of the
  // test bodies, so they are ended before tmp removes the folder under them.
  fs::path folder = tmp.path() / "out" / "zarn-daemon";
};

TEST_F(StandInDaemonTest, ProcessIdFlavourServesClientRunsUntilAskedToStop) {
  StandInDaemon daemon(folder, false);
  const int port = daemon.waitUntilServing();
  ASSERT_GT(port, 0);

  // The lock file and the announcements, exactly as the launcher reads them.
  EXPECT_EQ(testsupport::readFile(folder / "daemonLock"),
            std::to_string(daemon.pid()) + ":" + std::to_string(procStartMillis(daemon.pid())));
  EXPECT_EQ(testsupport::readFile(folder / "processId"), std::to_string(daemon.pid()));
  EXPECT_EQ(testsupport::readFile(folder / "socketPort"), std::to_string(port));

  {
    SCOPED_TRACE("launcher options, the message's fields, input and both streams");
    // The leading launcher options must leave no trace in the output. Of the three input lines
    // copy-lines takes two, so three never shows up; write adds no line break, so the info text
    // follows its character directly; and exit 7 keeps the last print from running.
    Answer a = runClient(port,
                         initWith({"-j", "2", "--ticker", "false", "--no-daemon", "print", "hello", "env",
                                   "ZARN_TEST_VAR", "prop", "zarn.test.prop", "copy-lines", "2", "write", "\xC3\xA9",
                                   "print-err", "oops", "heartbeat", "3", "info", "exit", "7", "print", "never"}),
                         "one\ntwo\nthree\n");
    EXPECT_EQ(a.out,
              "hello\nfrom-env\nfrom-props\none\ntwo\n\xC3\xA9"
              "main: ZarnDaemonMain\nmode: regular\nfile-locks: false\nrun-folder: " + folder.string() +
                  "\ninteractive: false\nclient-version: " ZARN_TEST_VERSION "\nclient-java-home: /opt/some-jdk\n");
    EXPECT_EQ(a.err, "oops\n");
    EXPECT_EQ(a.heartbeats, 3);
    EXPECT_EQ(a.exitCode, 7);
  }
  {
    SCOPED_TRACE("bulk output in frames of at most 126 and 128 bytes");
    Answer a = runClient(port, initWith({"bytes", "1000000", "bytes-err", "300"}));
    // Compared inside EXPECT_TRUE so that a failure prints the size received, not two texts of a
    // million bytes.
    EXPECT_TRUE(a.out == patternBytes(1000000)) << a.out.size();
    EXPECT_EQ(a.err, patternBytes(300));
    EXPECT_EQ(a.exitCode, 0);
  }
  {
    SCOPED_TRACE("an unknown word fails before anything runs");
    // The valid print x stands before the unknown word, so the empty output shows that the whole
    // list is checked first.
    Answer a = runClient(port, initWith({"print", "x", "bogus", "print", "y"}));
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err, "Unknown task: bogus\n");
    EXPECT_EQ(a.exitCode, 1);
  }
  {
    SCOPED_TRACE("two runs at once: the second answers while the first waits for input");
    // The order matters: the first run gets its input only after the second is answered. A daemon
    // that served one client at a time would leave the second waiting for good.
    Connection waiting(port, initWith({"copy-lines", "1", "print", "first-done"}));
    Answer second = runClient(port, initWith({"print", "second"}));
    EXPECT_EQ(second.out, "second\n");
    waiting.send("late\n");
    Answer first = waiting.answer();
    EXPECT_EQ(first.out, "late\nfirst-done\n");
    EXPECT_EQ(first.exitCode, 0);
  }
  {
    SCOPED_TRACE("fail-101 answers 101 the given number of times in a row");
    // Each run is a connection of its own with the same message, so the daemon has to carry the
    // count from one to the next: 2 gives 101, 101, then 0.
    for (int expected : {101, 101, 0}) EXPECT_EQ(runClient(port, initWith({"fail-101", "2"})).exitCode, expected);
  }

  Answer stop = runClient(port, initWith({"print", "bye", "stop"}));
  EXPECT_EQ(stop.out, "bye\n");
  EXPECT_EQ(stop.exitCode, 0);
  // By the time the stop run is answered, the daemon has withdrawn: the next launcher starts a new one.
  EXPECT_TRUE(lock::Locks::forDirectory(folder.string(), false).daemonLock->probe());
  EXPECT_FALSE(fs::exists(folder / "processId"));
  EXPECT_FALSE(fs::exists(folder / "socketPort"));
  // The lock file is looked for only after the exit, because it may outlast the answer to the stop
  // run; the lock itself and the two announcement files are checked before.
  EXPECT_EQ(daemon.waitForExit(), 0);
  EXPECT_FALSE(fs::exists(folder / "daemonLock")) << "released on the way out";
  EXPECT_TRUE(lock::Locks::forDirectory(folder.string(), false).daemonLock->probe());
}

TEST_F(StandInDaemonTest, FileFlavourHoldsTheRecordLockAndKeepsASecondDaemonOut) {
  StandInDaemon daemon(folder, true);
  const int port = daemon.waitUntilServing();
  ASSERT_GT(port, 0);

  {
    StandInDaemon second(folder, true);
    // A daemon that finds the folder taken ends with status 0, not with an error. The files read
    // next must still name the first daemon, so the second may not have overwritten them.
    EXPECT_EQ(second.waitForExit(), 0) << second.output();
  }
  EXPECT_EQ(testsupport::readFile(folder / "processId"), std::to_string(daemon.pid()));
  EXPECT_EQ(testsupport::readFile(folder / "socketPort"), std::to_string(port));

  Answer a = runClient(port, initWith({"--use-file-locks", "info"}));
  // The line breaks on both sides make this match the whole line of the info text, not a part of
  // another.
  EXPECT_NE(a.out.find("\nfile-locks: true\n"), std::string::npos) << a.out;
  EXPECT_EQ(a.exitCode, 0);
}

TEST_F(StandInDaemonTest, IdleDaemonEndsByItselfAndReleasesItsLock) {
  StandInDaemon daemon(folder, false, {"-Dzarn.server_timeout=200"});
  // No client connects and waitUntilServing is not called: with a timeout of 200 ms the daemon
  // could be gone before a wait for its port saw it.
  EXPECT_EQ(daemon.waitForExit(), 0) << daemon.output();
  EXPECT_TRUE(lock::Locks::forDirectory(folder.string(), false).daemonLock->probe());
  EXPECT_NE(daemon.output().find("idle timeout 200 ms"), std::string::npos) << daemon.output();
}

TEST(StandInForeground, MainClassesRunTheirWordsOverTheProcessStreams) {
  for (const std::string mainClass : {"ZarnNoDaemonMain", "ZarnBspMain"}) {
    SCOPED_TRACE(mainClass);
    testsupport::TempDir tmp;
    const fs::path runFolder = tmp.path() / "out" / "zarn-no-daemon" / "0a1b2c3d";
    // Also creates runFolder, which has to exist before the program is started in it.
    testsupport::writeFile(runFolder / "terminfo", "120 40");
    testsupport::RunOptions options;
    options.cwd = runFolder;
    options.setEnv = {{"ZARN_TEST_VAR", "from-env"}};
    options.stdinText = "in1\nin2\n";
    // The arguments after the main class are the run folder, the mode and the file-lock flag, then
    // the client's words. copy-bytes 4 takes just "in1" and its line break, leaving in2 unread.
    testsupport::RunResult r = testsupport::run(
        {"java", "-Dzarn.test.prop=from-props", "-cp", engineClassPath(), "zarn.daemon." + mainClass,
         runFolder.string(), "bsp", "true", "--no-daemon", "-D", "a=b", "print", "hi", "env", "ZARN_TEST_VAR", "prop",
         "zarn.test.prop", "copy-bytes", "4", "terminfo", "info", "print-err", "warn", "exit", "5"},
        options);
    // With no client connection there is no initialisation message, so the info text ends without
    // the client-version and client-java-home lines that a daemon's run prints.
    EXPECT_EQ(r.out, "hi\nfrom-env\nfrom-props\nin1\n120 40\nmain: " + mainClass +
                         "\nmode: bsp\nfile-locks: true\nrun-folder: " + runFolder.string() + "\ninteractive: false\n");
    EXPECT_EQ(r.err, "warn\n");
    // In the foreground the code of the word exit becomes the status of the process itself, where
    // a daemon sends it in the end frame.
    EXPECT_EQ(r.status, 5);
  }
}

}  // namespace
}  // namespace zarn::client::testing
