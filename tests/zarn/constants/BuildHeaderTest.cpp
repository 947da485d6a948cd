/*
 * Checks how header text is taken from a build file, how its errors are laid out, and how
 * environment variable references in a text are replaced. The fixture writes each sample into a
 * temporary folder and hands that path and the bare file name to `readBuildHeader`, so header
 * errors can be compared as whole strings without the folder in them. The later tests call the
 * `Util` helpers directly and need no files.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/constants/Util.hpp"

namespace {

using testsupport::writeFile;
using zarn::constants::Util;

const std::string kNotInHeader = "YAML header comments can only occur at the start of the file";
const std::string kNoBlank =
    "YAML header comments must start with `//| ` with a newline separating the `|` and the data on the right";

// gtest builds a new fixture for each test, so `dir` does not carry over files; the
// unreadable-file test relies on that.
class BuildHeader : public ::testing::Test {
 protected:
  std::string header(const std::string& fileName, const std::string& content, bool allowAnyFileName = false) {
    writeFile(dir / fileName, content);
    return Util::readBuildHeader(dir / fileName, fileName, allowAnyFileName);
  }
  // The message of the ZarnException that reading the header raises.
  std::string headerError(const std::string& fileName, const std::string& content) {
    try {
      header(fileName, content);
    } catch (const zarn::api::daemon::ZarnException& e) {
      return e.what();
    }
    // Equals no expected message, so a header that is wrongly accepted shows up as a plain
    // mismatch. Exceptions of other types pass through and fail the test.
    return "<no failure>";
  }
  testsupport::TempDir dir;
};

TEST_F(BuildHeader, CollectsTheLeadingHeaderLines) {
  // Each header line loses `//|` and one blank, and the rest is joined with `\n` without a final
  // one: the first case gives `zarn-jvm-version: 17` plus an empty second line, hence the trailing
  // newline. `\r\n`, a lone `\r` and `\n` each end a line, and blanks after the first belong to
  // the data.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"//| zarn-jvm-version: 17\n//|\nval x = 1\n", "zarn-jvm-version: 17\n"},
      {"//| a: 1\r\n//| b: 2\rcode\r\n", "a: 1\nb: 2"},
      {"//| a: 1", "a: 1"},
      {"//|  indented: x\n", " indented: x"},
      {"code\n// a comment\n", ""},
      {"", ""},
      {"//| a: 1\n\n// later comments are no header\n", "a: 1"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(header("build.zarn", content), expected) << content;
}

TEST_F(BuildHeader, ReturnsAYamlFileWhole) {
  // The missing blank, the mixed line ends and the unclosed bracket do not matter here: under this
  // name the content comes back byte for byte.
  const std::string content = "//|zarn-opts: x\r\n\nanything: [\n";
  EXPECT_EQ(header("build.zarn.yaml", content), content);
}

TEST_F(BuildHeader, ReportsTheOffendingLineInTheCompilerFormat) {
  EXPECT_EQ(headerError("build.zarn", "//|zarn-opts\n"), "[error] build.zarn:1:1\n//|zarn-opts\n^\n" + kNoBlank + "\n");
  // Even an empty first line ends the header, so a `//|` after it is out of place.
  EXPECT_EQ(headerError("build.zarn", "\n//| a: 1\n"), "[error] build.zarn:2:1\n//| a: 1\n^\n" + kNotInHeader + "\n");
  EXPECT_EQ(headerError("build.zarn", "//| a: 1\ncode\n//| b: 2\n"),
            "[error] build.zarn:3:1\n//| b: 2\n^\n" + kNotInHeader + "\n");
  EXPECT_EQ(headerError("other.zarn", "//| a: 1\n"),
            "[error] other.zarn:1:1\n//| a: 1\n^\n"
            "YAML header can only be defined in the `build.zarn` file, not `other.zarn`\n");
  // The file-name rule comes first, and lifting it leaves the others.
  EXPECT_EQ(header("other.zarn", "//| a: 1\n", true), "a: 1");
  EXPECT_THROW(header("other.zarn", "x\n//| a: 1\n", true), zarn::api::daemon::ZarnException);
}

TEST_F(BuildHeader, AnUnreadableFileIsAWrappedInputOutputFailure) {
  // No file was written, so the read itself fails. This call proves that something is thrown; the
  // `try` below would pass silently if nothing were.
  EXPECT_THROW(Util::readBuildHeader(dir / "build.zarn", "build.zarn", false), std::runtime_error);
  // The header exception is caught first, so it is told apart even if it also is a
  // `runtime_error`.
  try {
    Util::readBuildHeader(dir / "build.zarn", "build.zarn", false);
  } catch (const zarn::api::daemon::ZarnException&) {
    ADD_FAILURE() << "not a header error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("build.zarn"), std::string::npos);
  }
}

TEST(FormatError, BothForms) {
  const auto identity = [](const std::string& s) { return s; };
  // Column 4 puts three spaces before the caret. The form without a length starts with the
  // `[error]` tag and marks one column; the next one takes a length of 3, draws `^^^` and has no
  // tag.
  EXPECT_EQ(Util::formatError("f.zarn", 3, 4, "line text", "bad", identity), "[error] f.zarn:3:4\nline text\n   ^\nbad\n");
  EXPECT_EQ(Util::formatError("f.zarn", 3, 4, "line text", "bad", 3, identity), "f.zarn:3:4\nline text\n   ^^^\nbad\n");
  // The function styles the word `error` and the caret, but not the brackets, the location or the
  // message.
  EXPECT_EQ(Util::formatError("f", 1, 1, "x", "m", [](const std::string& s) { return "<" + s + ">"; }),
            "[<error>] f:1:1\nx\n<^>\nm\n");
  try {
    Util::throwBuildHeaderError("build.zarn", 4, "//|x", "msg");
    FAIL();
  } catch (const zarn::api::daemon::ZarnException& e) {
    EXPECT_STREQ(e.what(), "[error] build.zarn:5:1\n//|x\n^\nmsg\n");
  }
}

TEST(InterpolateEnvVars, ReplacesReferences) {
  // `HOME` is a prefix of `HOME_DIR`, so the longest name has to win. `ODD` holds regex
  // replacement syntax as well as a reference, which would show if a value were expanded a second
  // time.
  const std::map<std::string, std::string> vars = {
      {"HOME", "/h"}, {"HOME_DIR", "/hd"}, {"A", "a"}, {"_X1", "x"}, {"ODD", "\\$1 ${HOME}"}, {"EMPTY", ""}};
  // `$$` becomes one dollar and is used up, so `$$HOME` gives `$HOME` and not `$/h`. Lower-case
  // names, a digit after the dollar and unclosed braces make no reference and stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a${HOME}b", "a/hb"},
      {"$HOME_DIR", "/hd"},
      {"$HOME/x", "/h/x"},
      {"$home and ${home}", "$home and ${home}"},
      {"$$ and ${$}", "$ and $"},
      {"$$HOME", "$HOME"},
      {"$1 $ ${ ${A", "$1 $ ${ ${A"},
      {"cost: 5$", "cost: 5$"},
      {"${_X1}$_X1", "xx"},
      {"$ODD", "\\$1 ${HOME}"},  // values are inserted verbatim, not scanned again
      {"[$EMPTY]", "[]"},
      {"$A{A}", "a{A}"},
      {"${A}${A}", "aa"},
      {"no references", "no references"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Util::interpolateEnvVars(text, vars), expected) << text;
}

TEST(InterpolateEnvVars, AMissingVariableFails) {
  for (const std::string text : {"$NOPE", "x ${NOPE} y", "$NOPE_2"}) {
    try {
      Util::interpolateEnvVars(text, {});
      ADD_FAILURE() << text;
    } catch (const std::invalid_argument& e) {
      // `NOPE` is also found in `$NOPE_2`, so the longer name is looked for first; the error must
      // carry the full name.
      const std::string name = text.find("NOPE_2") != std::string::npos ? "NOPE_2" : "NOPE";
      EXPECT_EQ(e.what(), "Cannot interpolate missing env var '" + name + "'");
    }
  }
}

}  // namespace
