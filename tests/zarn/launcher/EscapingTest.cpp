/*
 * Checks the quoting of text as a double-quoted literal and the reading back of it. Text goes in
 * and comes out as UTF-8, but escapes are made per UTF-16 code unit, so a code point above U+FFFF
 * becomes two of them. Fixed tables pin the exact output and the error messages, and a seeded
 * random run checks that reading undoes quoting with and without escapes for non-ASCII text.
 */
#include "zarn/launcher/Escaping.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Utf16.hpp"

namespace {

using zarn::launcher::Escaping;

// The flag matters only from DEL upwards: controls below 32, quotes and backslashes are escaped
// either way, while DEL and e acute stay raw when it is false.
TEST(Escaping, QuotesEveryKindOfCodeUnit) {
  struct Case {
    std::string text;
    std::string withUnicode;
    std::string withoutUnicode;
  };
  const std::vector<Case> cases = {
      {"", R"("")", R"("")"},
      {"\t", R"("\t")", R"("\t")"},
      {"\b\n\f\r", R"("\b\n\f\r")", R"("\b\n\f\r")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")", R"("say \"hi\" \\ bye")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")", R"("\u0001\u001f")"},
      {std::string(1, '\0'), R"("\u0000")", R"("\u0000")"},
      {"~\x7f", R"("~\u007f")", "\"~\x7f\""},
      {"\xC3\xA9", R"("\u00e9")", "\"\xC3\xA9\""},                     // e acute
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},  // U+1F600, a surrogate pair
      {"/opt/jdk 21/bin", R"("/opt/jdk 21/bin")", R"("/opt/jdk 21/bin")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaping::literalize(c.text, true), c.withUnicode) << c.text;
    EXPECT_EQ(Escaping::literalize(c.text, false), c.withoutUnicode) << c.text;
  }
}

// What the string already holds is kept: "x" is followed by six units for the escaped e acute, one
// for the raw one and two for the backslash.
TEST(Escaping, EscapeCharAppendsToTheText) {
  std::u16string out = u"x";
  Escaping::escapeChar(u'\u00e9', out, true);
  Escaping::escapeChar(u'\u00e9', out, false);
  Escaping::escapeChar(u'\\', out, true);
  EXPECT_EQ(out, u"x\\u00e9\u00e9\\\\");
}

std::string randomText(std::mt19937& rng) {
  // Mostly the interesting code points: controls, quotes, backslashes, DEL, Latin-1, BMP and astral ones.
  static const std::vector<char32_t> picks = {0, 1, 8, 9, 10, 12, 13, 31, 32, '"', '\\', 'u', 'a', 127, 128, 0xE9,
                                              0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::uniform_int_distribution<int> length(0, 24);
  // The upper bound is inclusive, so k runs from 0 to 46 for the 23 picks; a k of 23 or more draws
  // from the whole range instead.
  std::uniform_int_distribution<std::size_t> pick(0, picks.size() * 2);
  std::uniform_int_distribution<char32_t> any(1, 0x10FFFF);
  std::string text;
  // The length is drawn once, in the loop's initializer, and may be 0, so empty text is covered
  // too.
  for (int n = length(rng); n > 0; --n) {
    const std::size_t k = pick(rng);
    char32_t cp = k < picks.size() ? picks[k] : any(rng);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';  // not a code point of its own
    platform::utf16::appendUtf8(text, cp);
  }
  return text;
}

TEST(Escaping, UnliteralizeUndoesLiteralize) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = randomText(rng);
    // The reader is not told which form it gets, so both must come back through the same call.
    for (bool unicode : {true, false}) {
      const std::string quoted = Escaping::literalize(text, unicode);
      ASSERT_EQ(Escaping::unliteralize(quoted), text) << quoted;
      if (unicode) {
        // Where char is signed, bytes from 0x80 on are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        for (char c : quoted) ASSERT_TRUE(c >= 32 && c < 127) << quoted;
      }
      ASSERT_EQ(quoted.find('\n'), std::string::npos);
    }
  }
}

TEST(Escaping, UnliteralizeReadsUnicodeEscapesAsSignedHex) {
  EXPECT_EQ(Escaping::unliteralize(R"("\u0041\u00E9")"), "A\xC3\xA9");
  EXPECT_EQ(Escaping::unliteralize(R"("\u+041")"), "A");
  EXPECT_EQ(Escaping::unliteralize(R"("\u-001")"), "\xEF\xBF\xBF");  // -1 gives the code unit 0xFFFF
  EXPECT_EQ(Escaping::unliteralize(R"("\ud83d\ude00")"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Escaping::unliteralize(R"("a"b")"), "a\"b");  // an inner quote is copied
}

TEST(Escaping, UnliteralizeRefusesMalformedLiterals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"", "Invalid input: not a properly quoted literalized string"},
      {"", "Invalid input: not a properly quoted literalized string"},
      {"abc", "Invalid input: not a properly quoted literalized string"},
      {"\"abc", "Invalid input: not a properly quoted literalized string"},
      {"abc\"", "Invalid input: not a properly quoted literalized string"},
      {R"("abc\")", "Invalid escape at end of string"},
      {R"("\u12")", "Incomplete unicode escape"},
      {R"("\u123")", "Incomplete unicode escape"},
      {R"("\uzzzz")", "Invalid unicode escape: \\uzzzz"},
      {R"("\u+-12")", "Invalid unicode escape: \\u+-12"},
      {R"("\x")", "Unknown escape sequence: \\x"},
      {R"("\U0041")", "Unknown escape sequence: \\U"},
  };
  for (const auto& [input, message] : cases) {
    try {
      Escaping::unliteralize(input);
      // Reached only when nothing was thrown; an exception of another type leaves the loop and
      // fails the test in the framework.
      ADD_FAILURE() << "no failure for " << input;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), message) << input;
    }
  }
}

}  // namespace
