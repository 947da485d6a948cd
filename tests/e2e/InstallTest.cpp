// The install rule: `cmake --install <build> --prefix <prefix>` puts the launcher, and nothing else, in
// <prefix>/bin, and the installed launcher runs the stand-in engine like the built one.

#include <gtest/gtest.h>

#include <set>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;

std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

TEST(Install, PutsTheLauncherAloneInTheBinFolderOfThePrefix) {
  testsupport::TempDir prefix;
  const testsupport::RunResult install = testsupport::run(
      {ZARN_TEST_CMAKE_COMMAND, "--install", testsupport::binaryDir().string(), "--prefix", prefix.path().string()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  ASSERT_EQ(filesBelow(prefix.path()), std::set<std::string>{"bin/zarn"});
  const fs::path installed = prefix / "bin/zarn";
  EXPECT_NE(fs::status(installed).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The engine still comes from the build's repository (the project's ZARN_LOCAL_TEST_REPO).
  e2e::Project project;
  const testsupport::RunResult run =
      project.zarnInShell(e2e::execInstead("'" + installed.string() + "'"), {"--no-daemon", "print", "installed", "info"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("\nmain:")), "installed") << run.out;
  EXPECT_NE(run.out.find("main: ZarnNoDaemonMain\n"), std::string::npos) << run.out;
}

}  // namespace
