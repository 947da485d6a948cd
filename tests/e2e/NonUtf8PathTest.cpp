// Paths that are not UTF-8 (a folder made with mkdir $'caf\xe9'): the engine, a Java program, would read them
// as other names, so the launcher stops at once with an error that shows the path's bytes, starts no engine and
// makes no file outside the project; a run that does not hand such a path to the engine works.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/Project.hpp"
#include "support/TestCleanUp.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

const std::string kNotUtf8 = "caf\xE9";       // Latin-1
const std::string kShown = "caf\\xE9";        // as the error shows it
const std::string kReplaced = "\xEF\xBF\xBD";  // U+FFFD, which a Java program reads for the bad byte

// The paths under the folder whose names hold U+FFFD: the twin trees of a Java program that read a name
// that is not UTF-8.
std::vector<std::string> twinPaths(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().native().find(kReplaced) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

struct OddPath {
  std::string name;
  bool daemon;
  std::string role;  // how the error names the path
  // Sets the project up; gives the script that runs the launcher ("$0" "$@").
  std::string (*setUp)(Project& p);
};

void PrintTo(const OddPath& c, std::ostream* os) { *os << c.name; }

// The project itself in a folder whose name is not UTF-8.
std::string projectFolder(Project& p) {
  fs::create_directory(p / kNotUtf8);
  fs::copy_file(p / "build.zarn", p / kNotUtf8 / "build.zarn");
  return "cd $'caf\\xe9' && exec \"$0\" \"$@\"";
}

std::string outputFolder(Project& p) {
  p.env["ZARN_OUTPUT_DIR"] = kNotUtf8 + "-out";
  return "exec \"$0\" \"$@\"";
}

// An output folder whose name is UTF-8, but a link to one whose name is not.
std::string outputFolderLink(Project& p) {
  fs::create_directory(p / kNotUtf8);
  fs::create_directory_symlink(p / kNotUtf8, p / "out-link");
  p.env["ZARN_OUTPUT_DIR"] = "out-link";
  return "exec \"$0\" \"$@\"";
}

std::string javaHome(Project& p) {
  fs::create_directory_symlink(e2e::systemJavaHome(), p / ("jdk-" + kNotUtf8));
  p.env["JAVA_HOME"] = (p / ("jdk-" + kNotUtf8)).string();
  return "exec \"$0\" \"$@\"";
}

std::string engineRepository(Project& p) {
  fs::create_directory_symlink(ZARN_TEST_ENGINE_REPO, p / ("repo-" + kNotUtf8));
  p.env["ZARN_LOCAL_TEST_REPO"] = (p / ("repo-" + kNotUtf8)).string();
  return "exec \"$0\" \"$@\"";
}

// The launcher itself, copied into such a folder.
std::string launcherFolder(Project& p) {
  fs::create_directory(p / ("bin-" + kNotUtf8));
  fs::copy_file(testsupport::zarnBinary(), p / ("bin-" + kNotUtf8) / "zarn");
  return e2e::execInstead("./bin-$'caf\\xe9'/zarn");
}

std::string workspaceRoot(Project& p) {
  fs::create_directory(p / kNotUtf8);
  p.env["ZARN_WORKSPACE_ROOT"] = (p / kNotUtf8).string();
  return "exec \"$0\" \"$@\"";
}

class APathThatIsNotUtf8 : public ::testing::TestWithParam<OddPath> {};

INSTANTIATE_TEST_SUITE_P(
    Paths, APathThatIsNotUtf8,
    ::testing::Values(OddPath{"ProjectFolderDaemon", true, "The working folder", projectFolder},
                      OddPath{"ProjectFolderForeground", false, "The working folder", projectFolder},
                      OddPath{"OutputFolderDaemon", true, "The output folder", outputFolder},
                      OddPath{"OutputFolderForeground", false, "The output folder", outputFolder},
                      OddPath{"OutputFolderLinkDaemon", true, "The daemon folder", outputFolderLink},
                      OddPath{"OutputFolderLinkForeground", false, "The output folder", outputFolderLink},
                      OddPath{"JavaHomeDaemon", true, "The Java home", javaHome},

                      OddPath{"EngineClassPathDaemon", true, "The engine's class path entry", engineRepository},
                      OddPath{"EngineClassPathForeground", false, "The engine's class path entry", engineRepository},
                      OddPath{"WorkspaceRootDaemon", true, "The workspace root", workspaceRoot},
                      OddPath{"LauncherFolderForeground", false, "The launcher's own path", launcherFolder}),
    [](const auto& info) { return info.param.name; });

TEST_P(APathThatIsNotUtf8, IsAnErrorAtOnceThatShowsItsBytesAndLeavesNothingBehind) {
  const OddPath& c = GetParam();
  Project p;
  const std::string script = c.setUp(p);
  std::vector<std::string> args{"print", "hello"};
  if (!c.daemon) args.insert(args.begin(), "--no-daemon");
  const auto r = p.zarnInShell(script, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.role + " "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(kShown), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(kNotUtf8), std::string::npos) << "the raw bytes reach the terminal: " << r.err;
  EXPECT_EQ(testsupport::processesNaming(p.dir().string()), std::vector<pid_t>{}) << "an engine was left running";
  EXPECT_EQ(twinPaths(p.dir().parent_path() / p.dir().filename()), std::vector<std::string>{});
}

// A foreground engine gets the working folder for the workspace root, and the Java home only as the program
// to start (its JVM finds its own home): with those set so, the run works.
class APathThatIsNotUtf8ButDoesNotReachTheEngine : public ::testing::TestWithParam<OddPath> {};

INSTANTIATE_TEST_SUITE_P(Paths, APathThatIsNotUtf8ButDoesNotReachTheEngine,
                         ::testing::Values(OddPath{"WorkspaceRootForeground", false, "", workspaceRoot},
                                           OddPath{"JavaHomeForeground", false, "", javaHome}),
                         [](const auto& info) { return info.param.name; });

TEST_P(APathThatIsNotUtf8ButDoesNotReachTheEngine, LetsTheRunWork) {
  Project p;
  const std::string script = GetParam().setUp(p);
  const auto r = p.zarnInShell(script, {"--no-daemon", "env", "ZARN_WORKSPACE_ROOT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, p.dir().string() + "\n");
}

}  // namespace
