// The JSON read-writers of the build tool's own types: their JSON forms and round trips, and the failures
// of reading texts and objects they do not accept.

#include "zarn/api/JsonFormatters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>

#include "os/PathError.hpp"
#include "support/TestSupport.hpp"
#include "tolvo/InvalidData.hpp"
#include "vestrel/Api.hpp"
#include "vestrel/core/Abort.hpp"
#include "zarn/api/Base64.hpp"

namespace {

using zarn::api::JsonFormatters;
using zarn::api::StackTraceElement;

const JsonFormatters& f() { return JsonFormatters::instance(); }

// The read-writer is held behind a handle, hence the dereference. The default indent of -1 gives
// the compact form on one line; the stack trace test passes 2 for the multi-line form.
template <typename T>
std::string text(const JsonFormatters::RW<T>& rw, const T& value, int indent = -1) {
  return vestrel::write<T>(*rw, value, indent);
}

// Writes into a JSON value and reads that back.
template <typename T>
T roundTrip(const JsonFormatters::RW<T>& rw, const T& value) {
  // The value in between is a JSON tree, never JSON text, so escaping is not covered here; the
  // tests compare with text() for that.
  return vestrel::read<T>(*rw, vestrel::writeJs<T>(*rw, value));
}

// The argument is the content of a JSON string, not JSON source, so callers pass it without quotes
// or JSON escapes.
template <typename T>
T readText(const JsonFormatters::RW<T>& rw, const std::string& s) {
  return vestrel::read<T>(*rw, tolvo::Str(s));
}

TEST(JsonFormatters, SetUpOnceWithEveryMember) {
  EXPECT_EQ(&JsonFormatters::instance(), &f());
  EXPECT_TRUE(f().pathReadWrite() && f().relPathRW() && f().nioPathRW() && f().regexReadWrite() &&
              f().bytesReadWrite() && f().crFormat() && f().stackTraceRW());
  EXPECT_EQ(f().pathTokensReader(), zarn::api::PathTokensReader::instance());
  EXPECT_TRUE(JsonFormatters::isSetUp());
  // every text-based member reads through a text read-writer of its own
  const auto underlying = [](const auto& rw) -> vestrel::core::Visitor& {
    return dynamic_cast<vestrel::core::Visitor::MapReader&>(*rw).delegatedReader();
  };
  EXPECT_NE(&underlying(f().pathReadWrite()), &underlying(f().relPathRW()));
  EXPECT_NE(&underlying(f().bytesReadWrite()), &underlying(f().regexReadWrite()));
}

TEST(JsonFormatters, AbsolutePaths) {
  const auto& rw = f().pathReadWrite();
  EXPECT_EQ(text(rw, os::Path::apply("/")), R"("/")");
  // The path is normalised before it is written: the "." segment and the trailing slash are gone,
  // while the blank stays as it is.
  EXPECT_EQ(text(rw, os::Path::apply("/a b/./c/")), R"("/a b/c")");
  EXPECT_EQ(roundTrip(rw, os::Path::apply("/x/\u00e9/y")), os::Path::apply("/x/\u00e9/y"));
  EXPECT_EQ(readText(rw, "//a///b/"), os::Path::apply("/a/b"));
  try {
    readText(rw, "a/b");
    // FAIL returns from the test and is reached only if the read did not throw. An exception of
    // another type passes the handler and fails the test as well.
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "requirement failed: a/b is not an absolute path");
  }
  // The first ".." leads from /a back to the root and the second would leave it, which has an
  // error type of its own instead of the failed requirement above.
  EXPECT_THROW(readText(rw, "/a/../.."), os::PathError::AbsolutePathOutsideRoot);
  // A JSON value of the wrong kind ends in the reader's Abort, unlike a string whose content is no
  // absolute path.
  EXPECT_THROW(vestrel::read<os::Path>(*rw, tolvo::Num(1)), vestrel::core::Abort);
}

TEST(JsonFormatters, RelativePaths) {
  const auto& rw = f().relPathRW();
  // The first ".." cancels a, the second has nothing left to cancel and stays in front, so the
  // result is ../b.
  EXPECT_EQ(text(rw, os::RelPath::apply("a/../../b")), R"("../b")");
  EXPECT_EQ(text(rw, os::RelPath::apply("")), R"("")");
  EXPECT_EQ(roundTrip(rw, os::RelPath::apply("../../x/y")), os::RelPath::apply("../../x/y"));
  try {
    readText(rw, "/a");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "requirement failed: /a is not a relative path");
  }
}

TEST(JsonFormatters, PlatformPathsAsFileUris) {
  const auto& rw = f().nioPathRW();
  const auto missing = os::PlatformPath::parse("/no such dir/\u00e9");
  // Characters are escaped by their UTF-8 bytes, so é becomes %C3%A9 and a blank %20. The path
  // does not exist, and its URI has no trailing slash.
  EXPECT_EQ(text(rw, missing), R"("file:///no%20such%20dir/%C3%A9")");
  EXPECT_EQ(roundTrip(rw, missing), missing);
  testsupport::TempDir dir;
  // An existing directory gets a URI that ends in a slash, so the form depends on the file system
  // and dir must live until the URI is written. Reading that URI gives back a path equal to the
  // one without the slash.
  const auto existing = os::PlatformPath::parse(dir.path().string());
  const std::string uri = vestrel::writeJs(*rw, existing).str();
  EXPECT_EQ(uri.back(), '/');
  EXPECT_EQ(readText(rw, uri), existing);
  // Another scheme and a text that is no URI at all fail with the same exception type.
  EXPECT_THROW(readText(rw, "http://host/a"), std::invalid_argument);
  EXPECT_THROW(readText(rw, "no uri"), std::invalid_argument);
}

TEST(JsonFormatters, PatternsByTheirSourceText) {
  const auto& rw = f().regexReadWrite();
  const auto p = zarn::api::Pattern::compile(R"(a+(b|c)\d\.)");
  // Only the JSON string doubles the backslashes; the pattern's own source has single ones.
  EXPECT_EQ(text(rw, p), R"("a+(b|c)\\d\\.")");
  const auto back = roundTrip(rw, p);
  // Patterns are compared by source text, and the matches below show that the pattern read back
  // was really compiled: in aac7. the a+ takes aa, then follow c, a digit and a literal dot.
  EXPECT_EQ(back.pattern(), p.pattern());
  EXPECT_TRUE(std::regex_match("aac7.", back.regex()));
  EXPECT_FALSE(std::regex_match("AAC7.", back.regex()));  // no flags: case matters
  // The pattern is compiled while it is read, so bad syntax surfaces from the read and not at the
  // first match.
  EXPECT_THROW(readText(rw, "(unclosed"), zarn::api::PatternSyntaxError);
}

TEST(JsonFormatters, ByteBlocksAsBase64) {
  const auto& rw = f().bytesReadWrite();
  EXPECT_EQ(text(rw, fenk::Bytes::ofText("abc")), R"("YWJj")");
  // An empty block is an empty string, not null, and so stays a value like any other.
  EXPECT_EQ(text(rw, fenk::Bytes()), R"("")");
  // Holds a zero byte and bytes that are not valid UTF-8, which would be damaged if the block were
  // treated as text on the way.
  const fenk::Bytes binary(std::vector<std::uint8_t>{0, 0xFF, 0xFB, 0x10, 0x80});
  EXPECT_EQ(roundTrip(rw, binary), binary);
  EXPECT_EQ(readText(rw, "Zm9vYg=="), fenk::Bytes::ofText("foob"));
  // Seven characters are no multiple of 4. The decoder's own error reaches the caller as it is,
  // not turned into an Abort.
  EXPECT_THROW(readText(rw, "Zm9vYg="), zarn::api::Base64::DecodingError);
  EXPECT_THROW(readText(rw, "Zm9v*g=="), zarn::api::Base64::DecodingError);
}

TEST(JsonFormatters, CommandResults) {
  const auto& rw = f().crFormat();
  const fenk::CommandResult r({"ls", "-l"}, 2,
                              {fenk::Left{fenk::Bytes::ofText("ok\n")}, fenk::Right{fenk::Bytes::ofText("warn")},
                               fenk::Left{fenk::Bytes()}});
  // Each chunk is a pair of case name and Base64 text, so the order across both sides is kept, and
  // an empty chunk remains an entry of its own: ok and a newline become b2sK under Left.
  EXPECT_EQ(text(rw, r), R"({"command":["ls","-l"],"exitCode":2,"chunks":[["Left","b2sK"],["Right","d2Fybg=="],["Left",""]]})");
  EXPECT_EQ(roundTrip(rw, r), r);
  const fenk::CommandResult empty({}, -1, {});
  EXPECT_EQ(roundTrip(rw, empty), empty);

  // members in any order; keys that name no field are skipped, whatever they hold
  const tolvo::Value shuffled = tolvo::Obj{
      // Arr::apply: clang reads a braced list of one array as a copy of it.
      {"chunks", tolvo::Arr::apply(tolvo::Arr{tolvo::Str("Right"), tolvo::Str("eA==")})},
      {"extra", tolvo::Obj{{"deep", tolvo::Arr{tolvo::Null()}}}},
      {"exitCode", tolvo::Num(0)},
      {"command", tolvo::Arr{tolvo::Str("c")}},
  };
  EXPECT_EQ(vestrel::read<fenk::CommandResult>(*rw, shuffled),
            fenk::CommandResult({"c"}, 0, {fenk::Right{fenk::Bytes::ofText("x")}}));

  try {
    // Only command is given, so the message names just the other two keys, in field order.
    vestrel::read<fenk::CommandResult>(*rw, tolvo::Obj{{"command", tolvo::Arr{}}});
    FAIL();
  } catch (const vestrel::core::Abort& e) {
    EXPECT_STREQ(e.what(), "missing keys in dictionary: exitCode, chunks");
  }
  // Command and exit code are valid here, so an Abort can come only from the chunk under test.
  const auto withChunk = [](tolvo::Value chunk) {
    return tolvo::Obj{{"command", tolvo::Arr{}}, {"exitCode", tolvo::Num(0)}, {"chunks", tolvo::Arr{chunk}}};
  };
  // The three bad chunks are an unknown case name, a pair with its second element missing, and a
  // bare string where the pair belongs.
  EXPECT_THROW(vestrel::read<fenk::CommandResult>(*rw, withChunk(tolvo::Arr{tolvo::Str("Middle"), tolvo::Str("")})),
               vestrel::core::Abort);
  EXPECT_THROW(vestrel::read<fenk::CommandResult>(*rw, withChunk(tolvo::Arr{tolvo::Str("Left")})), vestrel::core::Abort);
  EXPECT_THROW(vestrel::read<fenk::CommandResult>(*rw, withChunk(tolvo::Str("Left"))), vestrel::core::Abort);
  // A fractional exit code is refused, whereas the line number of a stack trace element is cut to
  // an integer.
  EXPECT_THROW(vestrel::read<fenk::CommandResult>(
                   *rw, tolvo::Obj{{"command", tolvo::Arr{}}, {"exitCode", tolvo::Num(0.5)}, {"chunks", tolvo::Arr{}}}),
               vestrel::core::Abort);
}

TEST(JsonFormatters, StackTraceElements) {
  const auto& rw = f().stackTraceRW();
  const StackTraceElement withFile{"a.B", "run", "B.java", 12};
  // The optional file name is written as an array of one element, or as an empty array when
  // absent, never as null or a bare string.
  EXPECT_EQ(text(rw, withFile), R"({"declaringClass":"a.B","methodName":"run","fileName":["B.java"],"lineNumber":12})");
  EXPECT_EQ(roundTrip(rw, withFile), withFile);
  const StackTraceElement noFile{"C", "<init>", std::nullopt, -2};
  EXPECT_EQ(text(rw, noFile), R"({"declaringClass":"C","methodName":"<init>","fileName":[],"lineNumber":-2})");
  EXPECT_EQ(roundTrip(rw, noFile), noFile);
  EXPECT_EQ(text(rw, noFile, 2),
            "{\n  \"declaringClass\": \"C\",\n  \"methodName\": \"<init>\",\n  \"fileName\": [],\n  \"lineNumber\": -2\n}");

  // Gives the keys in reverse field order, which must not matter, and takes the line as a double
  // so that fractions, NaN and out-of-range numbers can be passed in.
  const auto element = [&](tolvo::Value files, double line) {
    return vestrel::read<StackTraceElement>(
        *rw, tolvo::Obj{{"lineNumber", tolvo::Num(line)}, {"fileName", files}, {"methodName", tolvo::Str("m")},
                        {"declaringClass", tolvo::Str("K")}});
  };
  // More than one name is accepted; the first counts and the rest are ignored.
  EXPECT_EQ(element(tolvo::Arr{tolvo::Str("first"), tolvo::Str("second")}, 1).fileName, "first");
  // Fractions are cut towards zero, so -1.5 gives -1; values out of range go to the nearest limit
  // and NaN to 0. The smallest value is spelled -2147483647 - 1 because 2147483648 does not fit a
  // 32-bit int.
  const std::pair<double, std::int32_t> lines[] = {
      {12.9, 12}, {-1.5, -1}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 2147483647}, {2147483647.0, 2147483647},
  };
  for (const auto& [line, expected] : lines) EXPECT_EQ(element(tolvo::Arr{}, line).lineNumber, expected) << line;

  try {
    // A missing key is reported here as a NoSuchElementError that names it, not as the Abort with
    // a list of keys that command results give.
    vestrel::read<StackTraceElement>(
        *rw, tolvo::Obj{{"declaringClass", tolvo::Str("K")}, {"methodName", tolvo::Str("m")}, {"fileName", tolvo::Arr{}}});
    FAIL();
  } catch (const vestrel::core::NoSuchElementError& e) {
    EXPECT_STREQ(e.what(), "key not found: lineNumber");
  }
  try {
    // The elements of the file name array are checked for their type, and the message quotes the
    // offending value. A bare string in place of the array is refused below with the same
    // exception type.
    element(tolvo::Arr{tolvo::Num(3)}, 1);
    FAIL();
  } catch (const tolvo::InvalidData& e) {
    EXPECT_STREQ(e.what(), "Expected tolvo.Str (data: 3)");
  }
  EXPECT_THROW(element(tolvo::Str("B.java"), 1), tolvo::InvalidData);
}

TEST(JsonFormatters, SaturatingConversion) {
  EXPECT_EQ(JsonFormatters::saturatingInt32(-0.0), 0);
  // Cutting the fraction already lands on the smallest 32-bit value, so this one needs no
  // clamping; likewise 2147483646.99 is cut and not rounded up to the maximum.
  EXPECT_EQ(JsonFormatters::saturatingInt32(-2147483648.9), -2147483647 - 1);
  EXPECT_EQ(JsonFormatters::saturatingInt32(2147483646.99), 2147483646);
  EXPECT_EQ(JsonFormatters::saturatingInt32(-std::numeric_limits<double>::infinity()), -2147483647 - 1);
}

}  // namespace
