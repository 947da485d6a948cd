// Byte blocks and command results: equality by content, text forms, the split into out and err.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fenk/ByteData.hpp"
#include "fenk/Bytes.hpp"
#include "fenk/CommandResult.hpp"

namespace {

using fenk::Bytes;
using fenk::CommandResult;
using fenk::Left;
using fenk::Right;

// Allows blocks that are not valid UTF-8, which ofText with a plain literal would not express as
// clearly.
Bytes raw(std::vector<std::uint8_t> bytes) { return Bytes(std::move(bytes)); }

TEST(Bytes, EqualByContent) {
  const Bytes a = Bytes::ofText("abc");
  const Bytes b = raw({'a', 'b', 'c'});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_EQ(a, a);
  EXPECT_FALSE(a == Bytes::ofText("abd"));
  EXPECT_FALSE(a == Bytes::ofText("ab"));
  EXPECT_EQ(Bytes().toString(), "");
  EXPECT_EQ(Bytes::ofText("h\u00e9").toString(), "h\u00e9");
  // 0xFF cannot occur in UTF-8, so it turns into one U+FFFD while the letters on both sides are
  // kept.
  EXPECT_EQ(raw({'a', 0xFF, 'b'}).toString(), "a\uFFFDb");
}

TEST(Bytes, ChunksRecord) {
  const fenk::ByteData::Chunks chunks{{Bytes::ofText("ok\n"), Bytes::ofText("x")}};
  EXPECT_EQ(chunks.toString(), "Chunks(List(ok\n, x))");
  // The parentheses around the braced value are needed, because the preprocessor would otherwise
  // split the macro's arguments at the commas inside the braces.
  EXPECT_EQ(chunks, (fenk::ByteData::Chunks{{Bytes::ofText("ok\n"), Bytes::ofText("x")}}));
  EXPECT_EQ(chunks.hashCode(), (fenk::ByteData::Chunks{{Bytes::ofText("ok\n"), Bytes::ofText("x")}}).hashCode());
  EXPECT_FALSE(chunks == (fenk::ByteData::Chunks{{Bytes::ofText("x"), Bytes::ofText("ok\n")}}));
  // The record has a single element, the list of blocks, so index 0 gives both blocks and index 1
  // is already out of range.
  EXPECT_EQ(chunks.productElement(0).size(), 2u);
  EXPECT_THROW(chunks.productElement(1), std::out_of_range);
}

TEST(CommandResult, TextFormIsSummaryThenAllOutput) {
  const CommandResult r({"ls", "-l"}, 0, {Left{Bytes::ofText("ok\n")}, Right{Bytes::ofText("warn\n")}});
  // The summary shows just the first word of the command, and the ellipsis stands for the
  // arguments left out; "pwd" below has none and so no ellipsis. Output follows in chunk order,
  // whichever stream it came from.
  EXPECT_EQ(r.toString(), "Result of ls\u2026: 0\nok\nwarn\n");
  EXPECT_EQ(r.out().toString(), "Chunks(List(ok\n))");
  EXPECT_EQ(r.err().toString(), "Chunks(List(warn\n))");
  EXPECT_EQ(CommandResult({"pwd"}, -3, {}).toString(), "Result of pwd: -3\n");
  EXPECT_EQ(CommandResult({}, 1, {}).command().size(), 0u);
  // An empty command can be stored and read back, but the text form needs a first word and throws
  // without one.
  EXPECT_THROW(CommandResult({}, 1, {}).toString(), std::out_of_range);
  // every chunk is decoded on its own: a character split over two chunks becomes replacement characters
  const CommandResult split({"a"}, 0, {Left{raw({0xC3})}, Left{raw({0xA9})}});
  // Joined, 0xC3 0xA9 would be one accented letter; decoded apart, each byte is invalid and gives
  // its own U+FFFD.
  EXPECT_EQ(split.toString(), "Result of a: 0\n\uFFFD\uFFFD");
}

TEST(CommandResult, KeepsChunkOrderAndSplitsByKind) {
  const CommandResult r({"c"}, 0,
                        {Left{Bytes::ofText("1")}, Right{Bytes::ofText("2")}, Left{Bytes::ofText("3")},
                         Right{Bytes::ofText("4")}});
  EXPECT_EQ(r.toString(), "Result of c: 0\n1234");
  EXPECT_EQ(r.out(), (fenk::ByteData::Chunks{{Bytes::ofText("1"), Bytes::ofText("3")}}));
  EXPECT_EQ(r.err(), (fenk::ByteData::Chunks{{Bytes::ofText("2"), Bytes::ofText("4")}}));
  // the same out and err in another interleaving is another result
  const CommandResult other({"c"}, 0,
                            {Left{Bytes::ofText("1")}, Left{Bytes::ofText("3")}, Right{Bytes::ofText("2")},
                             Right{Bytes::ofText("4")}});
  EXPECT_EQ(other.out(), r.out());
  EXPECT_EQ(other.err(), r.err());
  // Equality looks at the interleaved chunk list. Both results split into out "1", "3" and err
  // "2", "4", but their lists run 1 2 3 4 and 1 3 2 4.
  EXPECT_FALSE(other == r);
  const CommandResult same({"c"}, 0,
                           {Left{Bytes::ofText("1")}, Right{Bytes::ofText("2")}, Left{Bytes::ofText("3")},
                            Right{Bytes::ofText("4")}});
  EXPECT_EQ(same, r);
  EXPECT_EQ(same.hashCode(), r.hashCode());
  // The exit code counts towards equality, and so does the stream: the same byte on out and on err
  // makes two different results.
  EXPECT_FALSE((CommandResult({"c"}, 1, {}) == CommandResult({"c"}, 0, {})));
  EXPECT_FALSE((CommandResult({"c"}, 0, {Left{Bytes::ofText("1")}}) == CommandResult({"c"}, 0, {Right{Bytes::ofText("1")}})));
}

TEST(CommandResult, RecordView) {
  const CommandResult r({"x", "y"}, 7, {Left{Bytes::ofText("o")}});
  EXPECT_EQ(CommandResult::productArity(), 3);
  EXPECT_EQ(CommandResult::productPrefix(), "CommandResult");
  // any_cast needs the exact stored type, so these casts also pin the element types: a string
  // vector, a 32-bit exit code and the chunk vector.
  EXPECT_EQ(std::any_cast<std::vector<std::string>>(r.productElement(0)), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(std::any_cast<std::int32_t>(r.productElement(1)), 7);
  EXPECT_EQ(std::any_cast<std::vector<fenk::Chunk>>(r.productElement(2)).size(), 1u);
  // The message must be the bare index, which EXPECT_THROW could not check, hence the explicit try
  // block.
  try {
    r.productElement(3);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "3");
  }
}

}  // namespace
