// The workspace root and the path option read against it. Each case runs in a process of its own (the
// probe), so that the one-time root starts unbuilt, with the case's working directory and environment.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

class WorkspaceRoot : public ::testing::Test {
 protected:
  WorkspaceRoot() : cwd_(fs::canonical(tmp_.path()) / "w" / "p") { fs::create_directories(cwd_); }

  // The probe's output for the steps, run in <tmp>/w/p with ZARN_WORKSPACE_ROOT set to the value or unset.
  std::string probe(const std::vector<std::string>& steps, const std::optional<std::string>& root) const {
    testsupport::RunOptions options;
    options.cwd = cwd_;
    if (root) {
      options.setEnv["ZARN_WORKSPACE_ROOT"] = *root;
    } else {
      options.unsetEnv.push_back("ZARN_WORKSPACE_ROOT");
    }
    const auto r = testsupport::run(testsupport::programCommand(ZARN_TEST_WORKSPACE_PROBE, steps), options);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  // ".." steps enough to climb above the root from the working directory.
  std::string tooManyUps() const {
    std::string ups;
    for (const auto& part : cwd_) {
      if (part != "/") ups += "../";
    }
    return ups + "../x";
  }

  const fs::path& cwd() const { return cwd_; }

 private:
  testsupport::TempDir tmp_;
  fs::path cwd_;
};

TEST_F(WorkspaceRoot, FromTheEnvironmentResolvedAgainstTheWorkingDirectory) {
  const std::string w = cwd().parent_path().string();
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, cwd().string()},
      {"sub", cwd().string() + "/sub"},
      {"/ws", "/ws"},
      {"", cwd().string()},
      {"../x", w + "/x"},
      {"./a/../b/", cwd().string() + "/b"},
  };
  for (const auto& [root, expected] : cases) {
    EXPECT_EQ(probe({"root"}, root), "root=" + expected + "\n") << root.value_or("<unset>");
  }
}

TEST_F(WorkspaceRoot, IsComputedOnceAndAgainAfterAFailure) {
  EXPECT_EQ(probe({"root", "set=/elsewhere", "root"}, "sub"),
            "root=" + cwd().string() + "/sub\nroot=" + cwd().string() + "/sub\n");
  const std::string outside =
      "os.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would start outside the root "
      "directory";
  EXPECT_EQ(probe({"root", "set=sub", "root"}, tooManyUps()),
            "root-error=" + outside + "\nroot=" + cwd().string() + "/sub\n");
}

TEST_F(WorkspaceRoot, PathOptionsAreReadAgainstIt) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--home", "a"}, "home=/w/p/a"},
      {{"--home", "../b"}, "home=/w/b"},
      {{"-h", "/abs"}, "home=/abs"},
      {{"-h", "a", "--home", "b"}, "home=/w/p/b"},
      {{"--home", "../../../x"},
       "failure=Invalid argument -h --home <path> failed to parse \"../../../x\" due to "
       "os.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would start outside the root "
       "directory"},
  };
  for (const auto& [args, expected] : cases) {
    std::vector<std::string> steps{"parse"};
    steps.insert(steps.end(), args.begin(), args.end());
    EXPECT_EQ(probe(steps, "/w/p"), expected + "\n") << args[1];
  }
}

TEST_F(WorkspaceRoot, AnUnusableRootMattersOnlyToAPathOption) {
  // Without a path option the root is never computed, so its bad value goes unnoticed.
  EXPECT_EQ(probe({"parse", "-i", "compile"}, tooManyUps()).rfind("home=/", 0), 0u);
  EXPECT_EQ(probe({"parse", "--home", "a"}, tooManyUps()),
            "failure=Invalid argument -h --home <path> failed to parse \"a\" due to "
            "os.PathError.AbsolutePathOutsideRoot: The path created has enough ..s that it would start outside the "
            "root directory\n");
}

TEST_F(WorkspaceRoot, TheJsonFormattersAreSetUpWithTheOptionSetsParser) {
  EXPECT_EQ(probe({"formatters", "parser", "formatters"}, std::nullopt), "formatters=false\nformatters=true\n");
}

}  // namespace
