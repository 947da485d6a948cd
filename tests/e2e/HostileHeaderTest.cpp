// Build headers made to hang, crash or exhaust the YAML reader, on the built launcher: each ends the process
// with exit code 1 and a message that names the problem.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;
using ::testing::HasSubstr;

std::string repeat(const std::string& part, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

TEST(HostileHeader, EachEndsTheLauncherWithItsError) {
  struct Case {
    std::string file;
    std::string content;
    std::string message;
  };
  // Anchor a holds 17 scalars, and each later anchor holds 17 aliases to the one before it, so g
  // would expand to 17^7, about 410 million scalars.
  std::string bomb = "a: &a [" + repeat("lol,", 16) + "lol]\n";
  // For 'b' this adds "b: &b [*a,*a,...,*a]". The order matters, as a YAML alias must follow its
  // anchor.
  for (char c = 'b'; c <= 'g'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [" + repeat(std::string("*") + char(c - 1) + ",", 16) + "*" +
            char(c - 1) + "]\n";
  }
  // Errors other than the parser's go to the error log, as the daemon branch does with every failure.
  const std::string error = "zarn.launcher.YamlError: ";
  const std::vector<Case> cases = {
      {"build.zarn.yaml", "%A \xff\n", error + "build.zarn.yaml: found unknown directive name at line 1, column 3"},
      {"build.zarn", "//| %A \xff\n", error + "build.zarn: found unknown directive name at line 1, column 7"},
      {"build.zarn.yaml", "? ?:\t:",
       error + "build.zarn.yaml: mapping values are not allowed in this context at line 1, column 6"},
      {"build.zarn.yaml", "zarn-opts: |\xcf-x",
       error + "build.zarn.yaml: did not find expected comment or line break at line 1"},
      {"build.zarn.yaml", bomb,
       error + "build.zarn.yaml: too many aliases to sequences or mappings (more than 50) at line 4"},
      {"build.zarn.yaml", "zarn-jvm-version: " + repeat("[", 1000),
       error + "build.zarn.yaml: collections nested too deep (more than 256 levels, aliases expanded) at line 1, "
               "column 274"},
      {"build.zarn.yaml", "zarn-jvm-version: system\nzarn-opts: [--foo, --bar\n",
       "Failed de-serializing build header in build.zarn.yaml: did not find expected ',' or ']' at line 3, column 1, "
       "while parsing a flow sequence at line 2, column 12\n"},
  };
  for (const auto& c : cases) {
    Project p;
    // The new project has a build.zarn of its own, which must not stand beside the YAML file under
    // test.
    if (c.file == "build.zarn.yaml") fs::remove(p / "build.zarn");
    testsupport::writeFile(p / c.file, c.content);
    const auto r = p.zarn({"print", "x"});
    EXPECT_EQ(r.status, 1) << c.content;
    // The prefix of the expected message chooses where to look: the error log, or standard error
    // compared as a whole.
    if (c.message.rfind(error, 0) == 0) {
      EXPECT_EQ(r.err, "Zarn launcher failed. See out/zarn-launcher-error.log for details.\n") << c.content;
      EXPECT_THAT(testsupport::readFile(p / "out/zarn-launcher-error.log"), HasSubstr("\n" + c.message)) << c.content;
    } else {
      EXPECT_EQ(r.err, c.message) << c.content;
    }
    EXPECT_FALSE(fs::exists(p / "out/zarn-launcher/zarn-opts")) << c.content;  // nothing cached
  }
}

TEST(HostileHeader, InvalidUtf8ReachesTheEngineAsReplacementCharacters) {
  Project p;
  // \xcf opens a two-byte sequence, but '-' cannot continue it, so one byte is replaced and "-x"
  // stays. The command comes from the header, since the run has no arguments.
  p.writeHeader({"zarn-jvm-version: system", "zarn-opts: [print, \"\xcf-x\"]"});
  const auto r = p.zarn({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xEF\xBF\xBD-x\n");
}

}  // namespace
