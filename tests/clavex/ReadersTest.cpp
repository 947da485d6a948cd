/*
 * Checks the readers that turn an argument's tokens into a typed value or an error text. Simple
 * readers use the last token, while sequences, maps and leftovers read every token through an
 * element reader and stop at the first that fails. Errors come back as the left side of an Either,
 * and the expected texts are exact because they end up in messages shown to users. Two helpers
 * unpack the result and mark the test when it lies on the wrong side.
 */
#include "clavex/Readers.hpp"

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

template <typename T>
T valueOf(const Either<T>& r) {
  // leftOf is called just when the left side is present, so a wrong result prints its error text
  // instead of throwing.
  EXPECT_EQ(r.index(), 1u) << (r.index() == 0 ? leftOf(r) : "");
  // T must be default constructible, because a failed read falls back to T{} and lets the rest of
  // the test run.
  return r.index() == 1 ? rightOf(r) : T{};
}

template <typename T>
std::string errorOf(const Either<T>& r) {
  EXPECT_EQ(r.index(), 0u);
  return r.index() == 0 ? leftOf(r) : "";
}

TEST(Readers, KindsAndNames) {
  EXPECT_EQ(FlagRead::instance()->kind(), ReaderKind::Flag);
  EXPECT_EQ(BooleanRead::instance()->shortName(), "bool");
  EXPECT_EQ(IntRead::instance()->shortName(), "int");
  EXPECT_EQ(StringRead::instance()->shortName(), "str");
  EXPECT_EQ(optionRead(IntRead::instance())->shortName(), "int");
  EXPECT_EQ(seqRead(StringRead::instance())->shortName(), "str");
  // Wrapping readers take the name of their element, but a map has a fixed name whatever its key
  // and value types are.
  EXPECT_EQ(mapRead(StringRead::instance(), IntRead::instance())->shortName(), "k=v");
  EXPECT_EQ(leftoverRead(StringRead::instance())->shortName(), "str");
  EXPECT_TRUE(leftoverRead(StringRead::instance())->isLeftover());
  EXPECT_FALSE(StringRead::instance()->isLeftover());

  struct Row {
    std::shared_ptr<const TokensReader::Simple> reader;
    bool allowEmpty, alwaysRepeatable;
  };
  // An option may be read from no tokens yet is not repeatable by itself; sequences and maps are
  // both.
  const std::vector<Row> rows = {
      {BooleanRead::instance(), false, false},
      {IntRead::instance(), false, false},
      {StringRead::instance(), false, false},
      {optionRead(BooleanRead::instance()), true, false},
      {seqRead(StringRead::instance()), true, true},
      {mapRead(StringRead::instance(), StringRead::instance()), true, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.reader->allowEmpty(), row.allowEmpty) << row.reader->shortName();
    EXPECT_EQ(row.reader->alwaysRepeatable(), row.alwaysRepeatable) << row.reader->shortName();
    EXPECT_FALSE(row.reader->isConstant());
  }
}

TEST(Readers, Booleans) {
  const auto& r = *BooleanRead::instance();
  EXPECT_TRUE(valueOf(r.readTyped({"TRUE"})));
  EXPECT_TRUE(valueOf(r.readTyped({"tRuE"})));
  // Of several tokens the last one decides, so this is false.
  EXPECT_FALSE(valueOf(r.readTyped({"true", "false"})));
  EXPECT_FALSE(valueOf(r.readTyped({"fal\xC5\xBF" "e"})));  // long s upper-cases to S
  EXPECT_EQ(errorOf(r.readTyped({"yes"})), "std.invalid_argument: For input string: \"yes\"");
  EXPECT_EQ(errorOf(r.readTyped({""})), "std.invalid_argument: For input string: \"\"");
  EXPECT_EQ(errorOf(r.readTyped({"true "})), "std.invalid_argument: For input string: \"true \"");
}

TEST(Readers, Integers) {
  const auto& r = *IntRead::instance();
  // Covers both ends of the 32-bit range, an explicit plus, leading zeros, and decimal digits
  // outside ASCII.
  const std::vector<std::pair<std::string, std::int32_t>> good = {
      {"+5", 5}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"007", 7}, {"-0", 0},
      {"\xD9\xA3", 3},  // Arabic-Indic three
      {"\xEF\xBC\x91\xEF\xBC\x92", 12},  // full-width digits
  };
  for (const auto& [text, value] : good) EXPECT_EQ(valueOf(r.readTyped({text})), value) << text;
  EXPECT_EQ(valueOf(r.readTyped({"1", "2"})), 2);
  // The first two lie one step beyond the range and must fail instead of wrapping around. Spaces
  // are not trimmed, and a sign alone is no number.
  for (const std::string text : {"2147483648", "-2147483649", " 5", "5.0", "0x10", "", "+", "-", "1_000", "5 ",
                                 "99999999999999999999999"}) {
    EXPECT_EQ(errorOf(r.readTyped({text})), "platform.NumberFormatError: For input string: \"" + text + "\"");
  }
}

TEST(Readers, TextsAndOptions) {
  EXPECT_EQ(valueOf(StringRead::instance()->readTyped({"a", "b"})), "b");
  const auto opt = optionRead(IntRead::instance());
  EXPECT_EQ(valueOf(opt->readTyped({})), std::nullopt);
  EXPECT_EQ(valueOf(opt->readTyped({"1", "2"})), 2);
  EXPECT_EQ(errorOf(opt->readTyped({"x"})), "platform.NumberFormatError: For input string: \"x\"");
  EXPECT_EQ(valueOf(opt->readTyped({"x", "3"})), 3);  // only the last one is read
}

TEST(Readers, Sequences) {
  const auto seq = seqRead(StringRead::instance());
  EXPECT_EQ(valueOf(seq->readTyped({"a", "b", "a"})), (Tokens{"a", "b", "a"}));
  EXPECT_EQ(valueOf(seq->readTyped({})), Tokens{});
  const auto ints = seqRead(IntRead::instance());
  // Reading stops at x, so the error does not mention y.
  EXPECT_EQ(errorOf(ints->readTyped({"1", "x", "y"})), "platform.NumberFormatError: For input string: \"x\"");
}

TEST(Readers, Maps) {
  using M = std::map<std::string, std::string>;
  const auto map = mapRead(StringRead::instance(), StringRead::instance());
  // The split is at the first equals sign: b=2=3 gives the key b and the value 2=3.
  EXPECT_EQ(valueOf(map->readTyped({"a=1", "b=2=3"})), (M{{"a", "1"}, {"b", "2=3"}}));
  EXPECT_EQ(valueOf(map->readTyped({"=v"})), (M{{"", "v"}}));
  EXPECT_EQ(valueOf(map->readTyped({"k="})), (M{{"k", ""}}));
  // A repeated key is not an error; the later entry replaces the earlier one.
  EXPECT_EQ(valueOf(map->readTyped({"a=1", "a=2"})), (M{{"a", "2"}}));
  EXPECT_EQ(valueOf(map->readTyped({})), M{});
  // One entry without an equals sign fails the whole map, even though a=1 before it is well
  // formed.
  EXPECT_EQ(errorOf(map->readTyped({"a=1", "k"})), "parameter must be in k=v format");

  const auto typed = mapRead(IntRead::instance(), BooleanRead::instance());
  // Both halves are bad here, and the key is reported because it is read before the value.
  EXPECT_EQ(errorOf(typed->readTyped({"x=maybe"})), "platform.NumberFormatError: For input string: \"x\"");
  EXPECT_EQ(errorOf(typed->readTyped({"1=maybe"})), "std.invalid_argument: For input string: \"maybe\"");
  EXPECT_EQ(valueOf(typed->readTyped({"1=TRUE"})), (std::map<std::int32_t, bool>{{1, true}}));
}

TEST(Readers, Leftovers) {
  const auto rest = leftoverRead(StringRead::instance());
  EXPECT_EQ(valueOf(rest->readTyped({"compile", "--x", "-i"})), (Leftover<std::string>{{"compile", "--x", "-i"}}));
  EXPECT_EQ(valueOf(rest->readTyped({})), Leftover<std::string>{});
  const auto ints = leftoverRead(IntRead::instance());
  EXPECT_EQ(errorOf(ints->readTyped({"1", "a", "b"})), "platform.NumberFormatError: For input string: \"a\"");
  // The untyped read wraps the same Leftover in a std::any, so the cast must name that exact type.
  const ReadResult erased = rest->read({"x"});
  ASSERT_EQ(erased.index(), 1u);
  EXPECT_EQ(std::any_cast<Leftover<std::string>>(rightOf(erased)).value, Tokens{"x"});
}

TEST(Readers, TryEitherTurnsAnyRaisedErrorIntoItsDescription) {
  EXPECT_EQ(leftOf(TokensReader::tryEither([]() -> int { throw std::runtime_error("bad"); })),
            "std.runtime_error: bad");
  EXPECT_EQ(leftOf(TokensReader::tryEither([]() -> int { throw 42; })), "unknown error");
  EXPECT_EQ(rightOf(TokensReader::tryEither([] { return 7; })), 7);
}

TEST(FieldValues, TextForms) {
  EXPECT_EQ(Flag{true}.toString(), "Flag(true)");
  EXPECT_EQ(Flag{}.toString(), "Flag(false)");
  EXPECT_EQ((Leftover<std::string>{{"a", "b"}}.toString()), "Leftover([a,b])");
  // Equal flags must hash alike, or lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<Flag>()(Flag{true}), std::hash<Flag>()(Flag{true}));
}

}  // namespace
