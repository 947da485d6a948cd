// The settings of a project as the built launcher reads them on each run: variables, errors and their places.

#include <limits.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::kErrorLogPointer;
using e2e::Project;

TEST(Settings, AVariableInASingleHeaderValueIsInterpolated) {
  Project p;
  p.writeHeader({"zarn-jvm-version: ${ZARN_TEST_JVM}"});
  const auto r = p.zarn({"--no-daemon", "print", "ok"}, "", {{"ZARN_TEST_JVM", "system"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

TEST(Settings, HeaderWordsTakeTheEnvironmentOfEachRun) {
  Project p;
  p.writeHeader({"zarn-jvm-version: system", "zarn-opts: [print, \"$ZARN_TEST_WHO\"]"});
  for (const std::string who : {"alice", "bob"}) {
    const auto r = p.zarn({}, "", {{"ZARN_TEST_WHO", who}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, who + "\n");
  }
  for (int run = 0; run < 2; ++run) {  // a variable that is not set is an error on every run
    const auto r = p.zarn({});
    EXPECT_EQ(r.status, 1) << run;
    EXPECT_EQ(r.out, "") << run;
    EXPECT_EQ(r.err, kErrorLogPointer) << run;
    EXPECT_THAT(testsupport::readFile(p / "out/zarn-launcher-error.log"),
                ::testing::HasSubstr("\nstd.invalid_argument: Cannot interpolate missing env var 'ZARN_TEST_WHO' "
                                     "in the setting zarn-opts of build.zarn\n"))
        << run;
  }
}

TEST(Settings, PwdIsTheFolderOfTheRunAfterTheProjectMoved) {
  Project p;
  p.writeHeader({"zarn-jvm-version: system", "zarn-opts: [print, $PWD]"});
  auto r = p.zarn({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fs::canonical(p.dir()).string() + "\n");
  // The project moves, with the cache files of its output folder.
  Project moved;
  fs::copy_file(p / "build.zarn", moved / "build.zarn", fs::copy_options::overwrite_existing);
  fs::create_directories(moved / "out");
  fs::copy(p / "out/zarn-launcher", moved / "out/zarn-launcher", fs::copy_options::recursive);
  r = moved.zarn({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fs::canonical(moved.dir()).string() + "\n");
}

TEST(Settings, ANulCharacterInAWordEndsTheRunWithTheFileNamed) {
  using namespace std::string_literals;
  struct Case {
    std::string file;
    std::string content;
    std::string message;
  };
  const std::vector<Case> cases = {
      {".zarn-jvm-opts", "-Dy=1\n-Dx=a\0b\n"s,
       "Invalid line 2 of .zarn-jvm-opts: it holds a NUL character, which no argument can carry\n"},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-jvm-opts: [\"-Dx=a\\0b\"]\n",
       "Invalid value of zarn-jvm-opts in the build header of build.zarn: a word holds a NUL character, which no "
       "argument can carry\n"},
  };
  for (const auto& c : cases) {
    Project p;
    testsupport::writeFile(p / c.file, c.content);
    using Args = std::vector<std::string>;
    for (const Args& args : {Args{"sysprop", "x"}, Args{"--no-daemon", "sysprop", "x"}}) {
      const auto r = p.zarn(args);
      EXPECT_EQ(r.status, 1) << c.file << " " << args.front();
      EXPECT_EQ(r.out, "") << c.file << " " << args.front();
      EXPECT_EQ(r.err, c.message) << c.file << " " << args.front();
    }
  }
}

// A YAML mistake is reported with the file and the place in it, as an editor shows them (the "//| " marker
// counted): in the error log, or at once on standard error when the parser rejects the structure.
TEST(Settings, AYamlMistakeNamesTheFileAndThePlaceInIt) {
  struct Case {
    std::string file;
    std::string content;
    std::string logged;  // the error in the error log, else
    std::string printed;  // the whole standard error
  };
  const std::string yamlError = "\nzarn.launcher.YamlError: ";
  const std::vector<Case> cases = {
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-opts: a: b\n",
       yamlError + "build.zarn: mapping values are not allowed in this context at line 2, column 17\n", ""},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-opts:\n//| \t- a\n",
       yamlError + "build.zarn: found character that cannot start any token at line 3, column 5, while scanning for "
                   "the next token at line 3, column 5\n",
       ""},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-jvm-version: 17\n",
       yamlError + "build.zarn: found duplicate key zarn-jvm-version at line 2, column 5\n", ""},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-opts: !foo x\n",
       yamlError + "build.zarn: could not determine a constructor for the tag !foo at line 2, column 16\n", ""},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-opts:\n//|   - a\n//|  - b\n", "",
       "Failed de-serializing build header in build.zarn: did not find expected key at line 4, column 6, while "
       "parsing a block mapping at line 1, column 5\n"},
      {"build.zarn", "//| zarn-jvm-version: system\n//| zarn-opts: [--foo, --bar\n//|\n", "",
       "Failed de-serializing build header in build.zarn: did not find expected ',' or ']' at line 3, column 4, "
       "while parsing a flow sequence at line 2, column 16\n"},
      {"build.zarn.yaml", "zarn-jvm-version: system\nzarn-opts: a: b\n",
       yamlError + "build.zarn.yaml: mapping values are not allowed in this context at line 2, column 13\n", ""},
      {"build.zarn.yaml", "zarn-jvm-version: system\nzarn-opts:\n  - a\n - b\n", "",
       "Failed de-serializing build header in build.zarn.yaml: did not find expected key at line 4, column 2, while "
       "parsing a block mapping at line 1, column 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Project p;
    if (c.file == "build.zarn.yaml") fs::remove(p / "build.zarn");
    testsupport::writeFile(p / c.file, c.content);
    const auto r = p.zarn({"print", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (!c.logged.empty()) {
      EXPECT_EQ(r.err, kErrorLogPointer);
      EXPECT_THAT(testsupport::readFile(p / "out/zarn-launcher-error.log"), ::testing::HasSubstr(c.logged));
    } else {
      EXPECT_EQ(r.err, c.printed);
    }
  }
}

TEST(Settings, AWorkingFolderAtTheLengthLimitFailsNamingTheSettingsFileItCannotLookAt) {
  Project p;
  // A folder of the project whose path has PATH_MAX - 1 characters, the longest a process may work in: the
  // path of any file in it is too long for the system. Its relative path is short enough to enter.
  const std::size_t limit = PATH_MAX - 1;
  std::string relative;
  for (std::size_t left = limit - p.dir().string().size() - 1; left > 0;) {
    if (!relative.empty()) {
      relative += '/';
      --left;
    }
    std::size_t n = std::min<std::size_t>(left, 200);
    if (left - n == 1) --n;  // room for a last name after its "/"
    relative += std::string(n, 'd');
    left -= n;
  }
  const std::string deep = p.dir().string() + "/" + relative;
  ASSERT_EQ(deep.size(), limit);
  fs::create_directories(deep);
  const auto r = p.zarnInShell("cd '" + relative + "' || exit 99\n"
                               "printf '//| zarn-jvm-version: system\\n' > build.zarn\n"
                               "\"$0\" \"$@\"; status=$?\n"
                               "echo '--- error log:'; cat out/zarn-launcher-error.log; exit $status",
                               {"print", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kErrorLogPointer);
  EXPECT_THAT(r.out, ::testing::StartsWith("--- error log:\n")) << r.out;
  EXPECT_THAT(r.out, ::testing::HasSubstr("\nplatform.IOError: " + deep + "/.zarn-opts: File name too long\n"))
      << r.out;
  // The folder's files are beyond the length that this process may name.
  testsupport::RunOptions inProject;
  inProject.cwd = p.dir();
  EXPECT_EQ(testsupport::run({"rm", "-rf", relative.substr(0, relative.find('/'))}, inProject).status, 0);
}

}  // namespace
