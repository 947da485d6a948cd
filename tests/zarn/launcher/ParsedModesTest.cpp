// The built launcher with the stand-in engine: the run mode follows the parsed options, and a command line
// that does not parse runs in daemon mode with its arguments unchanged.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestCleanUp.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built launcher in a project of its own. GoogleTest makes a new fixture for each test,
// so a daemon's files from one test cannot be mistaken for those of another.
class ParsedModes : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeFile(project_ / "build.zarn", "//| zarn-jvm-version: system\n// a test project\n");
  }
  // The daemons of the project (an orderly end, so that their JVMs leave no file under /tmp).
  void TearDown() override { testsupport::endProcessesNaming(project_.path().string()); }

  // Caches go to a temporary directory, and the remote repositories are replaced by a path the
  // fixture never creates.
  testsupport::RunResult zarn(const std::vector<std::string>& args) const {
    testsupport::RunOptions options;
    options.cwd = project_.path();
    options.setEnv = {{"ZARN_LOCAL_TEST_REPO", ZARN_TEST_ENGINE_REPO},
                      {"COURSIER_CACHE", (caches_ / "coursier").string()},
                      {"COURSIER_REPOSITORIES", (caches_ / "no-remote-repository").string()},
                      {"XDG_CACHE_HOME", (caches_ / "xdg").string()}};
    // Values inherited from the calling shell could move the output directory that daemonStarted
    // looks in. The Java options could change the run too: a JVM reports JDK_JAVA_OPTIONS on
    // stderr, which the tests expect to be empty.
    options.unsetEnv = {"ZARN_OUTPUT_DIR",    "ZARN_BSP_OUTPUT_DIR", "ZARN_NO_SEPARATE_BSP_OUTPUT_DIR",
                        "ZARN_TEST_EXIT_AFTER_BSP_CHECK", "ZARN_WORKSPACE_ROOT", "ZARN_EXECUTABLE_PATH",
                        "JAVA_OPTS",          "JDK_JAVA_OPTIONS"};
    return testsupport::run(testsupport::programCommand(testsupport::zarnBinary(), args), options);
  }

  const fs::path& project() const { return project_.path(); }
  // A daemon is recognised by the processId file in its output directory.
  bool daemonStarted(const std::string& out) const { return fs::exists(project_ / out / "zarn-daemon" / "processId"); }

 private:
  // Destroyed after TearDown has run, so the daemons are ended before their directory goes.
  testsupport::TempDir project_;
  testsupport::TempDir caches_;
};

const std::string kBspNotice = "Zarn is running in BSP mode, using a separate output directory '.bsp/out'.";

TEST_F(ParsedModes, ForegroundRunsTakeTheirMainClassFromTheOptions) {
  struct Case {
    std::vector<std::string> options;
    std::string info;  // the first lines of the engine's info
    bool bsp;
  };
  const Case cases[] = {
      {{"--no-daemon"}, "main: ZarnNoDaemonMain\nmode: regular\nfile-locks: false\n", false},
      {{"-ki"}, "main: ZarnNoDaemonMain\nmode: regular\nfile-locks: false\n", false},
      {{"--use-file-locks", "--noDaemon"}, "main: ZarnNoDaemonMain\nmode: regular\nfile-locks: true\n", false},
      {{"--bsp"}, "main: ZarnBspMain\nmode: bsp\nfile-locks: false\n", true},
      {{"--bsp-install"}, "main: ZarnBspMain\nmode: bsp\nfile-locks: false\n", true},
  };
  for (const Case& c : cases) {
    auto args = c.options;
    args.push_back("info");
    const auto r = zarn(args);
    EXPECT_EQ(r.status, 0) << c.options[0] << ": " << r.err;
    // Compares the first lines; whatever the engine prints after them is ignored.
    EXPECT_EQ(r.out.substr(0, c.info.size()), c.info) << c.options[0];
    if (c.bsp) {
      EXPECT_EQ(r.err.rfind(kBspNotice, 0), 0u) << r.err;
      // The first line break is also the last character, so nothing follows the notice.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one notice line: " << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  // The cases share one project, so this covers all five runs, in the regular and the BSP output
  // directory.
  EXPECT_FALSE(daemonStarted("out"));
  EXPECT_FALSE(daemonStarted(".bsp/out"));
}

TEST_F(ParsedModes, ACommandLineThatFailsToParseRunsInDaemonModeUnchanged) {
  // -h lacks its value, so parsing fails, yet the run succeeds and leaves a daemon behind.
  const auto alone = zarn({"-h"});
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, "");
  EXPECT_TRUE(daemonStarted("out"));

  // x is no valid level, so the --bsp seen before it does not count either.
  const auto r = zarn({"--bsp", "--meta-level", "x", "info", "args"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no BSP notice
  EXPECT_EQ(r.out.rfind("main: ZarnDaemonMain\nmode: regular\n", 0), 0u) << r.out;
  const std::string args = "--bsp\n--meta-level\nx\ninfo\nargs\n";
  // Without this, the unsigned difference below would wrap on short output and substr would throw.
  ASSERT_GE(r.out.size(), args.size());
  EXPECT_EQ(r.out.substr(r.out.size() - args.size()), args);
  EXPECT_FALSE(fs::exists(project() / ".bsp"));
}

}  // namespace
