/*
 * Checks how ClientUtil::readOptsFileLines turns an options file into words: line splitting,
 * skipped lines, interpolation of variables, and which failures throw and which just give fewer
 * words. The fixture's lines() rewrites one file in a temporary folder and reads it back, so
 * repeated calls within a test start from fresh content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zarn/client/ClientUtil.hpp"

namespace {

using zarn::client::ClientUtil;
using Words = std::vector<std::string>;

class OptsFile : public ::testing::Test {
 protected:
  Words lines(const std::string& content, const std::map<std::string, std::string>& vars = {}) {
    testsupport::writeFile(dir / ".zarn-opts", content);
    return ClientUtil::readOptsFileLines(dir / ".zarn-opts", vars);
  }
  testsupport::TempDir dir;
};

TEST_F(OptsFile, OneWordPerLineWithBlankAndCommentLinesSkipped) {
  // A # starts a comment only as the first non-blank character, so -Dx=#y is kept whole. Some
  // literals are split after a hex escape because a following b, c or d would be read as another
  // hex digit.
  const std::vector<std::pair<std::string, Words>> cases = {
      {"--a\n--b", {"--a", "--b"}},
      {"--a\n", {"--a"}},
      {"  lead and trail  \n", {"  lead and trail  "}},
      {"   \n\t\n\n#c\n   # c\n\x01\n-Dx=#y\n", {"-Dx=#y"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\xC2\x85" "d", {"a", "b", "c", "d"}},
      {"\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}},
      {"", {}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(lines(content), expected) << content;
}

TEST_F(OptsFile, LinesAreInterpolated) {
  EXPECT_EQ(lines("-Dhome=${HOME}/x\n$$literal\n", {{"HOME", "/h"}}), (Words{"-Dhome=/h/x", "$literal"}));
  EXPECT_THROW(lines("$MISSING_VAR\n"), std::invalid_argument);
  EXPECT_EQ(lines("# $MISSING_VAR\n"), Words{});  // comment lines are not interpolated
}

TEST_F(OptsFile, ANulCharacterInAWordIsAnErrorNamingTheFileAndTheLine) {
  using namespace std::string_literals;
  // The s suffix keeps the text after the NUL, where a plain literal would be cut. The faulty word
  // is the second, yet the number is 3, since the comment line counts.
  EXPECT_EQ(testsupport::errorOf([&] { lines("--a\n# a comment\n-Dx=a\0b\n--c\n"s); }),
            "Invalid line 3 of .zarn-opts: it holds a NUL character, which no argument can carry");
  EXPECT_EQ(testsupport::errorOf([&] { lines("\0"s); }), "(no error)");  // a blank line
  EXPECT_EQ(lines("# a comment with \0\n--a"s), Words{"--a"});
}

TEST_F(OptsFile, AFileThatIsThereButCannotBeOpenedIsAnError) {
  std::filesystem::create_symlink("loop", dir / "loop");  // opening fails: too many levels of links
  EXPECT_EQ(testsupport::errorOf([&] { ClientUtil::readOptsFileLines(dir / "loop", {}); }),
            (dir / "loop").string() + ": Too many levels of symbolic links");
}

TEST_F(OptsFile, AnUnreadableFileGivesNoWordsAndABadByteEndsTheReading) {
  EXPECT_EQ(ClientUtil::readOptsFileLines(dir / "no-such-file", {}), Words{});
  std::filesystem::create_directories(dir / "a-folder");
  EXPECT_EQ(ClientUtil::readOptsFileLines(dir / "a-folder", {}), Words{});
  // What stands before the bad byte still gives the word thr; the rest of that line and the line
  // after it are lost.
  EXPECT_EQ(lines("one\ntwo\nthr\xFF" "ee\nfour\n"), (Words{"one", "two", "thr"}));
}

}  // namespace
