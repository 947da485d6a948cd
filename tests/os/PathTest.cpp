/*
 * Pins down how path texts are parsed, normalised, joined, compared and turned into file URIs.
 * PlatformPath keeps "." and ".." until normalize() is called, while Path, RelPath and SubPath
 * hold normalised results when built from text; FilePath picks one of those three. Rejected input
 * is checked by exact message through failureOf, so rewording an error breaks these tests. The
 * last test changes the process-wide user.home property and depends on when the home directory is
 * first asked for.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "os/Os.hpp"
#include "platform/Properties.hpp"
#include "support/TestSupport.hpp"

namespace {

using os::Path;
using os::PlatformPath;
using os::RelPath;
using os::SubPath;

const char* kOutside = "The path created has enough ..s that it would start outside the root directory";

// Gives the message of an invalid_argument, or a marker text when nothing was thrown, so that a
// missing failure shows up as a plain mismatch. Exceptions of other types pass through and fail
// the test.
template <typename Fn>
std::string failureOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "<no failure>";
}

// Parsing drops repeated and trailing slashes but leaves "." and ".." in place. The root has no
// names at all, whereas the empty text is a relative path with one empty name.
TEST(PlatformPath, ParsesTextIntoElements) {
  struct Case {
    std::string text;
    bool absolute;
    std::vector<std::string> names;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/", true, {}, "/"},
      {"//a///b/", true, {"a", "b"}, "/a/b"},
      {"/a/./b/", true, {"a", ".", "b"}, "/a/./b"},
      {"", false, {""}, ""},
      {"a/../b", false, {"a", "..", "b"}, "a/../b"},
      {"x/", false, {"x"}, "x"},
  };
  for (const auto& c : cases) {
    const PlatformPath p = PlatformPath::parse(c.text);
    EXPECT_EQ(p.isAbsolute(), c.absolute) << c.text;
    EXPECT_EQ(p.names(), c.names) << c.text;
    EXPECT_EQ(p.toString(), c.shown) << c.text;
  }
  // The explicit length keeps the NUL inside the string; built from the literal alone, the text
  // would end at "a" and parse without error.
  EXPECT_THROW(PlatformPath::parse(std::string("a\0b", 3)), os::InvalidPathError);
}

// Surplus ".." vanish at the root of an absolute path but stay in a relative one. In "a/../../b"
// the first ".." cancels a and the second has nothing to cancel, which gives "../b".
TEST(PlatformPath, NormalisesLexically) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/./b/..", "/a"},  {"/..", "/"},          {"/../a", "/a"},     {"a/../../b", "../b"},
      {"../../a/..", "../.."}, {"./a//b/", "a/b"}, {"a/..", ""},        {".", ""},
      {"/a/b/../../..", "/"}, {"x/y/../z", "x/z"},
  };
  for (const auto& [text, normal] : cases) {
    EXPECT_EQ(PlatformPath::parse(text).normalize().toString(), normal) << text;
  }
}

// The cases fit a count over the whole text and not a walk from the left: "/../a" has one name for
// one ".." and passes, while "/a/../.." has one name for two and fails.
TEST(Path, AppliesTheDotDotRuleThenNormalises) {
  const std::vector<std::pair<std::string, std::string>> good = {
      {"/", "/"},       {"//a///b/", "/a/b"}, {"/a/./b/", "/a/b"},
      {"/a/..", "/"},   {"/../a", "/a"},      {"/a/../../b/c", "/b/c"},
  };
  for (const auto& [text, shown] : good) EXPECT_EQ(Path::apply(text).toString(), shown) << text;
  EXPECT_EQ(Path::apply("/").segmentCount(), 0u);
  for (const char* bad : {"/..", "/a/../..", "/a/b/../../.."}) {
    EXPECT_EQ(failureOf([&] { Path::apply(bad); }), kOutside) << bad;
  }
  EXPECT_THROW(Path::apply("/a/../.."), os::PathError::AbsolutePathOutsideRoot);
  // The message shows the normalised path, so "a/./b" appears as "a/b", and the empty text leaves
  // two spaces in a row.
  EXPECT_EQ(failureOf([] { Path::apply("a/./b"); }), "requirement failed: a/b is not an absolute path");
  EXPECT_EQ(failureOf([] { Path::apply(""); }), "requirement failed:  is not an absolute path");
}

TEST(Path, ResolvesTextAgainstABase) {
  const Path base = Path::apply("/x");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"b/../c", "/x/c"}, {"../y", "/y"}, {"", "/x"}, {"/abs", "/abs"}, {".", "/x"}, {"a/..", "/x"},
      {"a//b/", "/x/a/b"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Path::apply(text, base).toString(), shown) << text;
  // The ups left in the relative text are weighed against the base's segments alone, two against
  // one here. The name y does not make up for them, unlike in "/a/../../b/c" above.
  EXPECT_EQ(failureOf([&] { Path::apply("../../y", base); }), kOutside);
  EXPECT_EQ(Path::apply("a", os::root()).toString(), "/a");
}

TEST(Path, JoinsRelativePaths) {
  const Path a = Path::apply("/a");
  EXPECT_EQ((a / RelPath::apply("../b")).toString(), "/b");
  EXPECT_EQ((a / SubPath({"b", "c"})).toString(), "/a/b/c");
  EXPECT_EQ((a / os::up()).toString(), "/");
  // Two ups exceed the single segment of "/a"; the root has none, so even one up fails there.
  EXPECT_EQ(failureOf([&] { a / RelPath({}, 2); }), kOutside);
  EXPECT_EQ(failureOf([] { os::root() / os::up(); }), kOutside);
  // The join checks only the count of ups; segments given as is still normalise.
  EXPECT_EQ((a / SubPath({"x", "..", "y"})).toString(), "/a/y");
}

TEST(RelPath, ParsesRelativeTexts) {
  // One ".." cancels a and the other is left over as an up, so the segments hold just b.
  const RelPath p = RelPath::apply("a/../../b");
  EXPECT_EQ(p.ups(), 1);
  EXPECT_EQ(p.segments(), std::vector<std::string>{"b"});
  EXPECT_EQ(p.toString(), "../b");
  EXPECT_EQ(RelPath::apply("./a//b/").segments(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(RelPath::apply("./a//b/").ups(), 0);
  EXPECT_TRUE(RelPath::apply("").segments().empty());
  EXPECT_EQ(RelPath::apply("").toString(), "");
  EXPECT_EQ(failureOf([] { RelPath::apply("/a"); }), "requirement failed: /a is not a relative path");
  EXPECT_EQ(failureOf([] { RelPath::apply("//a/"); }), "requirement failed: /a is not a relative path");
}

TEST(RelPath, ChecksUps) {
  // A negative count cannot be shown as "..", so the message lists the segments alone, unlike the
  // next one, which spells out both ups.
  EXPECT_EQ(failureOf([] { RelPath({"a", "b"}, -2); }),
            "requirement failed: ups must be non-negative, but it is -2 in a/b");
  EXPECT_EQ(failureOf([] { RelPath({"a"}, 2).asSubPath(); }),
            "requirement failed: ups must be zero, but it is 2 in ../../a");
  EXPECT_EQ(RelPath({"a"}, 0).asSubPath(), SubPath({"a"}));
}

TEST(RelPath, ConstantsAndTextForms) {
  EXPECT_EQ(os::up().toString(), "..");
  EXPECT_EQ(os::rel().toString(), "");
  EXPECT_EQ(os::sub().toString(), "");
  EXPECT_EQ(RelPath({"a", "b"}, 2).toString(), "../../a/b");
  EXPECT_EQ(SubPath({"a", "b"}).toString(), "a/b");
}

TEST(RelPath, EqualsSubPathWithoutUpsBothWays) {
  const RelPath r({"a", "b"}, 0);
  const SubPath s({"a", "b"});
  EXPECT_TRUE(r == s);
  EXPECT_TRUE(s == r);
  // Equal values must hash alike even across the two types, or hashed lookups would miss them.
  EXPECT_EQ(r.hashCode(), s.hashCode());
  EXPECT_FALSE(RelPath({"a", "b"}, 1) == s);
  EXPECT_FALSE(s == RelPath({"a", "b"}, 1));
  EXPECT_FALSE(SubPath({"a"}) == s);
  EXPECT_NE(RelPath({"a", "b"}, 1).hashCode(), s.hashCode());
}

TEST(FilePath, ChoosesTheKindByText) {
  EXPECT_TRUE(std::holds_alternative<SubPath>(os::FilePath::apply("a/b").value()));
  EXPECT_TRUE(std::holds_alternative<RelPath>(os::FilePath::apply("../a").value()));
  EXPECT_TRUE(std::holds_alternative<Path>(os::FilePath::apply("/a").value()));
  // Both texts normalise to nothing, and an empty path without ups counts as a SubPath, not a
  // RelPath.
  for (const char* empty : {".", "a/.."}) {
    const auto fp = os::FilePath::apply(empty);
    ASSERT_TRUE(std::holds_alternative<SubPath>(fp.value())) << empty;
    EXPECT_EQ(std::get<SubPath>(fp.value()), os::sub());
  }
  EXPECT_EQ(os::FilePath::apply("../a").toString(), "../a");
}

TEST(Path, EqualityHashAndOrdering) {
  EXPECT_EQ(Path::apply("/a/b"), Path::apply("//a/./b/"));
  EXPECT_EQ(Path::apply("/a/b").hashCode(), Path::apply("//a/./b/").hashCode());
  EXPECT_FALSE(Path::apply("/a/b") == Path::apply("/a/c"));
  // "/a" and "/a/" normalise to the same path, so the set keeps two of the three entries.
  std::unordered_set<Path> set = {Path::apply("/a"), Path::apply("/a/"), Path::apply("/b")};
  EXPECT_EQ(set.size(), 2u);

  // Depth is compared before text: "/z" has one segment and sorts ahead of "/a/b" with two. Text
  // decides only between paths of equal depth.
  EXPECT_LT(os::pathOrdering(Path::apply("/z"), Path::apply("/a/b")), 0);
  EXPECT_LT(os::pathOrdering(Path::apply("/a/b"), Path::apply("/a/c")), 0);
  EXPECT_GT(os::pathOrdering(Path::apply("/a/c"), Path::apply("/a/b")), 0);
  EXPECT_EQ(os::pathOrdering(Path::apply("/a/b"), Path::apply("/a/b")), 0);
  EXPECT_EQ(os::pathOrdering(os::root(), os::root()), 0);
  EXPECT_LT(os::pathOrdering(Path::apply("/ab"), Path::apply("/abc")), 0);
  // UTF-16 order: U+FF61 sorts after U+1F600, whose first code unit is a surrogate.
  EXPECT_GT(os::pathOrdering(Path::apply("/\xEF\xBD\xA1"), Path::apply("/\xF0\x9F\x98\x80")), 0);

  // Ups are compared first, then the number of segments, then the text, so "z" without ups
  // precedes a bare "..".
  EXPECT_LT(os::relPathOrdering(RelPath({"z"}, 0), RelPath({}, 1)), 0);
  EXPECT_LT(os::relPathOrdering(RelPath({"z"}, 1), RelPath({"a", "b"}, 1)), 0);
  EXPECT_GT(os::relPathOrdering(RelPath({"b"}, 1), RelPath({"a"}, 1)), 0);
  EXPECT_LT(os::subPathOrdering(SubPath({"z"}), SubPath({"a", "b"})), 0);
  EXPECT_EQ(os::subPathOrdering(SubPath({"a"}), SubPath({"a"})), 0);
}

TEST(Path, FileUris) {
  testsupport::TempDir dir;
  const Path d = Path::apply(dir.path().string());
  std::filesystem::create_directories(dir.path() / "sub dir");
  EXPECT_EQ(os::root().toURI(), "file:///");
  // Only the first 15 characters, the whole expected URI, are compared, because an existing folder
  // of that name would add a trailing slash.
  EXPECT_EQ(Path::apply("/a b/c").toURI().substr(0, 15), "file:///a%20b/c");
  EXPECT_EQ(Path::apply("/no-such-folder-zarn/x").toURI(), "file:///no-such-folder-zarn/x");
  EXPECT_EQ(Path::apply("/x/\xC3\xA9%#?@~!").toURI(), "file:///x/%C3%A9%25%23%3F@~!");
  // This folder was created above, so its URI ends in a slash; the missing one below gets none.
  EXPECT_EQ(Path::apply("sub dir", d).toURI(), "file://" + d.toString() + "/sub%20dir/");
  EXPECT_EQ(Path::apply("missing", d).toURI(), "file://" + d.toString() + "/missing");
}

TEST(PlatformPath, ReadsFileUrisBack) {
  EXPECT_EQ(PlatformPath::fromUri("file:///a%20b/c").toString(), "/a b/c");
  EXPECT_EQ(PlatformPath::fromUri("file:/a/b/").toString(), "/a/b");
  EXPECT_EQ(PlatformPath::fromUri("FILE://localhost/x").toString(), "/x");
  // Left unescaped, these characters would read as an escape, a fragment and a query, so the round
  // trip works only if toUri encodes them.
  const PlatformPath odd = PlatformPath::parse("/x/\xC3\xA9%#?");
  EXPECT_EQ(PlatformPath::fromUri(odd.toUri()), odd);
  // In turn: a foreign scheme, a foreign host, a query, a fragment, a path without a leading
  // slash, no scheme, a cut-off escape and an escape that is not hexadecimal.
  for (const char* bad : {"http://x/a", "file://host/a", "file:///a?q", "file:///a#f", "file:a", "nothing",
                          "file:///a%2", "file:///a%zz"}) {
    EXPECT_THROW(PlatformPath::fromUri(bad), std::invalid_argument) << bad;
  }
}

TEST(Directories, WorkingAndHomeDirectories) {
  EXPECT_EQ(os::root().toString(), "/");
  EXPECT_EQ(os::pwd().toString(), std::filesystem::current_path().lexically_normal().string());
  // The property must be set before the first os::home() call in the process. An earlier call
  // elsewhere in this test program would fix another value and break the expectation that follows.
  platform::properties::set("user.home", "/home/someone/./x/..");
  EXPECT_EQ(os::home().toString(), "/home/someone");
  platform::properties::set("user.home", "/elsewhere");
  EXPECT_EQ(os::home().toString(), "/home/someone");  // computed once
}

}  // namespace
