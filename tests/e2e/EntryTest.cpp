// The launcher's entry on the built binary: the test exit, the three error zones, the error log.

#include <gtest/gtest.h>

#include <functional>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

// Both runs share one project, so the folder checks after the loop cover a plain command and --bsp
// together.
TEST(Entry, TheTestExitComesBeforeAnythingIsPrintedOrCreated) {
  Project p;
  for (const auto& args : std::vector<std::vector<std::string>>{{"compile"}, {"--bsp"}}) {
    auto r = p.zarn(args, "", {{"ZARN_TEST_EXIT_AFTER_BSP_CHECK", ""}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(p / "out"));
  EXPECT_FALSE(fs::exists(p / ".bsp"));
}

TEST(Entry, AFailureBeforeTheBranchEndsWithTheTopLevelReport) {
  Project p;
  auto r = p.zarn({"print", "x"}, "", {{"ZARN_LOCAL_TEST_REPO", "relative/repo"}});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 looks at the start of the text alone, so this means "begins with"; a
  // header printed further down would not pass.
  EXPECT_EQ(r.err.rfind("Exception in thread \"main\" ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("relative/repo"), std::string::npos) << r.err;
  // The missing log tells this report apart from the daemon branch, which writes one for its
  // failures.
  EXPECT_FALSE(fs::exists(p / "out/zarn-launcher-error.log"));
  EXPECT_FALSE(fs::exists(p / "out/zarn-launcher/resolve-runner"));  // nothing cached after a failure
}

TEST(Entry, ABuildHeaderErrorInDaemonModePrintsOnlyItsText) {
  Project p;
  // The first header line is well formed and the second lacks the space after the bar, which is
  // why the error points at 2:1.
  testsupport::writeFile(p / "build.zarn", "//| zarn-jvm-version: system\n//|zarn-opts: [a]\n");
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  // The whole text is compared, so a stack trace or a pointer to the error log after the message
  // would fail the test.
  EXPECT_EQ(r.err,
            "[error] build.zarn:2:1\n//|zarn-opts: [a]\n^\nYAML header comments must start with `//| ` with a newline "
            "separating the `|` and the data on the right\n\n");
  EXPECT_FALSE(fs::exists(p / "out/zarn-launcher-error.log"));
}

TEST(Entry, OtherFailuresOfTheDaemonBranchWriteTheErrorLog) {
  Project p;
  testsupport::writeFile(p / ".zarn-opts", "--ticker\n$ZARN_TEST_UNDEFINED_VARIABLE\n");
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Zarn launcher failed. See out/zarn-launcher-error.log for details.\n");
  const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
  EXPECT_EQ(log.rfind("Zarn launcher failed with unknown exception.\n\nException:\n", 0), 0u) << log;
  EXPECT_NE(log.find(": Cannot interpolate missing env var 'ZARN_TEST_UNDEFINED_VARIABLE' in the setting zarn-opts "
                     "of .zarn-opts\n"),
            std::string::npos)
      << log;
  // "\nLogs:\n" is 7 characters long. The size is tested first because size() - 7 would wrap
  // around for a shorter log.
  EXPECT_TRUE(log.size() >= 7 && log.compare(log.size() - 7, 7, "\nLogs:\n") == 0) << log;  // nothing logged yet
}

TEST(Entry, AnErrorLogThatCannotBeWrittenIsReportedOnStandardError) {
  Project p;
  testsupport::writeFile(p / ".zarn-opts", "$ZARN_TEST_UNDEFINED_VARIABLE\n");
  // Opening a folder for writing fails for root too, which a file without write permission would
  // not ensure.
  fs::create_directories(p / "out/zarn-launcher-error.log");  // a folder where the log should go
  auto r = p.zarn({"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Zarn launcher failed. Could not write error log: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Cannot interpolate missing env var 'ZARN_TEST_UNDEFINED_VARIABLE' in the setting zarn-opts "
                       "of .zarn-opts\n"),
            std::string::npos);
  // The report has three parts: the write error first, the original cause after it, and the usual
  // closing line last, even though that log could not be written.
  const std::string tail = "Zarn launcher failed. See out/zarn-launcher-error.log for details.\n";
  EXPECT_TRUE(r.err.size() > tail.size() && r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0) << r.err;
}

TEST(Entry, AJavaRuntimeThatCannotBeHadIsNamedWithWhereItsIdCameFrom) {
  struct Case {
    std::string name;
    std::function<void(Project&)> setUp;
    std::string id, source;
  };
  // Each source text stops before the end of the real message, so what follows it, such as the
  // folder after "in ", is left open.
  const std::vector<Case> cases = {
      {"a folder without settings files", [](Project& p) { fs::remove(p / "build.zarn"); }, "zulu:21",
       "the default JVM id: no .zarn-jvm-version, build.zarn.yaml or build.zarn sets zarn-jvm-version in "},
      {"a build header without the setting", [](Project& p) { p.writeHeader({"zarn-opts: [a]"}); }, "zulu:21",
       "the default JVM id: build.zarn sets no zarn-jvm-version"},
      {"a dot file", [](Project& p) { testsupport::writeFile(p / ".zarn-jvm-version", "temurin:17\n"); },
       "temurin:17", "the zarn-jvm-version of .zarn-jvm-version"},
  };
  // A new project for each case keeps the settings files and error log of one case from deciding
  // the next.
  for (const Case& c : cases) {
    Project p;
    c.setUp(p);
    auto r = p.zarn({"print", "x"});  // no repository has a JVM index
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    const std::string log = testsupport::readFile(p / "out/zarn-launcher-error.log");
    // For the dot file this looks for: Cannot get the Java runtime "temurin:17" (the
    // zarn-jvm-version of .zarn-jvm-version. The file's trailing newline must therefore not be
    // part of the id.
    EXPECT_NE(log.find("Cannot get the Java runtime \"" + c.id + "\" (" + c.source), std::string::npos)
        << c.name << ": " << log;
  }
}

}  // namespace
