// Build headers made to hang, crash or exhaust the reader: each ends in a clear error of its kind, with work
// in proportion to its size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zarn/constants/Util.hpp"
#include "zarn/launcher/ConfigReader.hpp"

namespace {

using ::testing::HasSubstr;
using zarn::launcher::ConfigReader;
using zarn::launcher::YamlError;
using zarn::launcher::YamlStructureError;
using zarn::launcher::YamlValue;

// The document of a build file's content, read as the launcher reads it.
YamlValue load(const std::string& name, const std::string& content) {
  // buildHeaderOf first takes the header out of the content and replaces invalid UTF-8, then
  // loadYaml parses it. loadYaml gets no file name, so places in its messages count in the header
  // text, without marker columns: the marked and the unmarked directive case below both name
  // column 3.
  return ConfigReader::loadYaml(zarn::constants::Util::buildHeaderOf(content, name, name, false));
}
// A .yaml name has the content read whole, so tests can write YAML without markers.
YamlValue loadYaml(const std::string& content) { return load("build.zarn.yaml", content); }

// The message of the error that reading gives; a structure error is marked as such.
std::string errorOf(const std::string& name, const std::string& content) {
  try {
    load(name, content);
    return "no error";
  } catch (const YamlStructureError& e) {
    // The prefix makes an exact comparison fail when an error has the wrong kind. This handler has
    // to precede the one for YamlError, or it might never be reached.
    return std::string("structure error: ") + e.what();
  } catch (const YamlError& e) {
    return e.what();
  }
}
std::string errorOf(const std::string& content) { return errorOf("build.zarn.yaml", content); }

std::string repeat(const std::string& part, std::size_t n) {
  std::string out;
  out.reserve(part.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

TEST(HostileHeader, InputsThatHungOrCrashedTheParserEndInItsErrors) {
  struct Case {
    std::string name;
    std::string content;
    std::string message;
  };
  const std::string directive =
      "found unknown directive name at line 1, column 3, while scanning a directive at line 1, column 1";
  const std::vector<Case> cases = {
      {"build.zarn.yaml", "%A \xff\n", directive},
      {"build.zarn", "//| %A \xff\n", directive},
      {"build.zarn.yaml", "? ?:\t:", "mapping values are not allowed in this context at line 1, column 6"},
      {"build.zarn.yaml", "zarn-opts: |\xcf-x",
       "did not find expected comment or line break at line 1, column 13, while scanning a block scalar at line 1, "
       "column 12"},
  };
  // Exact equality also checks the kind: none of these messages carries the structure error
  // prefix.
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.name, c.content), c.message) << c.content;
}

TEST(HostileHeader, InvalidUtf8IsReadAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  EXPECT_EQ(zarn::constants::Util::buildHeaderOf("a: [x\xFFy, \xCF]\n", "build.zarn.yaml", "build.zarn.yaml", false),
            "a: [x" + r + "y, " + r + "]\n");
  // A cut-off sequence and an encoded surrogate each become one replacement character, not one per
  // byte. The unmarked code line is dropped, and no line break follows the last header line.
  EXPECT_EQ(zarn::constants::Util::buildHeaderOf("//| a: \xE2\x82\n//| b: \xED\xA0\x80\ncode \xFF\n", "build.zarn",
                                                 "build.zarn", false),
            "a: " + r + "\nb: " + r);
  // Here two stray bytes in a row give two replacement characters.
  EXPECT_EQ(loadYaml("zarn-opts: [\xC3\xA9t\xC3\xA9, a\xFF\xFE]").find("zarn-opts")->toText(),
            "[\xC3\xA9t\xC3\xA9, a" + r + r + "]");
  // Text that is not UTF-8 never reaches the parser; if it did, the reader refuses it.
  EXPECT_EQ(errorOf("build.zarn.yaml", "a: b"), "no error");
  try {
    // Calls the reader directly, past the UTF-8 replacement in buildHeaderOf, to reach its own
    // check.
    ConfigReader::loadYaml("a: \xFF");
    ADD_FAILURE();
  } catch (const YamlError& e) {
    EXPECT_STREQ(e.what(), "invalid leading UTF-8 octet (#FF) at line 1, column 4");
  }
}

TEST(HostileHeader, AliasesToCollectionsAreLimitedToFifty) {
  // 430 bytes that would expand to 17^7 texts.
  std::string bomb = "a: &a [" + repeat("lol,", 16) + "lol]\n";
  // Each line lists the line before it 17 times, so the number of texts grows 17-fold per letter.
  for (char c = 'b'; c <= 'g'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [" + repeat(std::string("*") + char(c - 1) + ",", 16) + "*" +
            char(c - 1) + "]\n";
  }
  EXPECT_EQ(bomb.size(), 430u);
  EXPECT_EQ(errorOf(bomb), "too many aliases to sequences or mappings (more than 50) at line 4, column 56");

  const std::string fifty = "a: &a [x]\nm: &m {k: v}\nb: [" + repeat("*a, ", 25) + repeat("*m, ", 24) + "*m]\n";
  EXPECT_EQ(loadYaml(fifty).find("b")->items.size(), 50u);
  EXPECT_EQ(errorOf(fifty + "c: *a\n"), "too many aliases to sequences or mappings (more than 50) at line 4, column 4");
  // Aliases to single values do not count.
  EXPECT_EQ(loadYaml("s: &s x\nl: [" + repeat("*s, ", 200) + "*s]").find("l")->items.size(), 201u);
}

TEST(HostileHeader, WhatAliasesExpandToIsBounded) {
  // Nine aliases per level: 9^6 texts on the sixth line.
  std::string bomb = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char c = 'b'; c <= 'i'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [" + repeat(std::string("*") + char(c - 1) + ",", 8) + "*" +
            char(c - 1) + "]\n";
  }
  // The 9^6 = 531441 texts of three letters come to about 1.6 million bytes, well below 16 MiB, so
  // the size must count more than the letters.
  EXPECT_THAT(errorOf(bomb),
              ::testing::StartsWith("values too large (more than 16 MiB, aliases expanded) at line 6, "));
  // Fifty aliases, two per level: 2^25 texts.
  std::string doubling = "l0: &l0 [x, x]\n";
  // 25 levels of two aliases make exactly 50, which the alias count lets through; the size has to
  // stop this one.
  for (int i = 1; i <= 25; ++i) {
    const std::string prev = "l" + std::to_string(i - 1);
    doubling += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*" + prev + ", *" + prev + "]\n";
  }
  EXPECT_THAT(errorOf(doubling),
              ::testing::StartsWith("values too large (more than 16 MiB, aliases expanded) at line "));
  // One long text, aliased many times.
  const std::string longText = "t: &t " + std::string(64 * 1024, 'x') + "\nl: [" + repeat("*t, ", 300) + "*t]\n";
  // Aliases to single values are not counted, so size is the guard here: 301 copies of 64 KiB are
  // over 16 MiB, which 256 copies fill.
  EXPECT_THAT(errorOf(longText),
              ::testing::StartsWith("values too large (more than 16 MiB, aliases expanded) at line 2, "));
}

TEST(HostileHeader, AliasesThatReferToNothingOrToThemselves) {
  // The anchor is already known while its own collection is open, which is why this error differs
  // from the one for an undefined alias.
  EXPECT_EQ(errorOf("a: &a [x, *a]"), "found a recursive alias *a at line 1, column 11");
  EXPECT_EQ(errorOf("a: &a {k: *a}"), "found a recursive alias *a at line 1, column 11");
  // An anchor holds from where it stands onwards; the later &b does not help an earlier *b.
  EXPECT_EQ(errorOf("a: *b\nb: &b x"), "found undefined alias *b at line 1, column 4");
  // An anchor defined again takes the name over, also inside the collection of the first one.
  EXPECT_EQ(loadYaml("a: &x [&x b, *x]\nc: *x").toText(), "{a=[b, b], c=b}");
  EXPECT_EQ(loadYaml("a: &x [1]\nb: &x [2]\nc: *x").find("c")->toText(), "[2]");
}

TEST(HostileHeader, NestingIsBoundedAlsoThroughAliases) {
  const int max = ConfigReader::kMaxDepth;
  const std::string deepest = repeat("[", max) + repeat("]", max);
  // The limit itself is allowed; the first level past it is refused.
  EXPECT_EQ(errorOf(deepest), "no error");
  EXPECT_EQ(errorOf(repeat("[", 1000)),
            "collections nested too deep (more than 256 levels, aliases expanded) at line 1, column 257");
  // Each level takes four characters, so level 257 opens at 256 * 4 + 1 = 1025.
  EXPECT_EQ(errorOf(repeat("{a: ", 1000)),
            "collections nested too deep (more than 256 levels, aliases expanded) at line 1, column 1025");
  std::string block;
  for (int i = 0; i < 1000; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "-\n";
  EXPECT_EQ(errorOf(block),
            "collections nested too deep (more than 256 levels, aliases expanded) at line 257, column 257");
  // 200 levels inside 100: each is fine alone.
  const std::string viaAlias = "a: &a " + repeat("[", 200) + repeat("]", 200) + "\nb: " + repeat("[", 100) + "*a" +
                               repeat("]", 100) + "\n";
  // The alias adds the depth of its target to its own: 100 + 200 levels exceed 256. The error is
  // placed at the alias, not at the anchor.
  EXPECT_EQ(errorOf(viaAlias),
            "collections nested too deep (more than 256 levels, aliases expanded) at line 2, column 104");
}

// The decimal digits of 2^n, least significant nine only.
std::string lowDigitsOfPowerOfTwo(int n) {
  std::uint64_t v = 1;
  // Reducing at each step keeps v below 10^9, so doubling cannot overflow and the padding length
  // below cannot go negative.
  for (int i = 0; i < n; ++i) v = v * 2 % 1000000000;
  const std::string digits = std::to_string(v);
  // to_string drops leading zeros, which belong to the digits: for 2^30 = 1073741824 the rest is
  // 73741824, padded to 073741824.
  return std::string(9 - digits.size(), '0') + digits;
}

TEST(HostileHeader, LongIntegersConvertInLinearTimeOrAreRefused) {
  // Two million digits: quadratic conversion would take hours.
  const std::string digits = "1" + std::string(2'000'000, '7');
  // Leading zeros are dropped and the sign is kept. Decimal digits are not held to the 4096 that
  // limit bases 8 and 16.
  const YamlValue decimal = loadYaml("n: 000" + digits + "\nm: -" + digits);
  EXPECT_EQ(decimal.find("n")->text, digits);
  EXPECT_EQ(decimal.find("m")->text, "-" + digits);
  EXPECT_EQ(decimal.find("n")->kind, YamlValue::Kind::Int);

  // 2^12000 written in base 16 and in base 8: the same integer, so the same key.
  const std::string hex = "0x1" + std::string(3000, '0');
  const std::string octal = "0o1" + std::string(4000, '0');
  const std::string power = loadYaml(hex).text;
  // 12000 * log10(2) is about 3612.4, so the number has 3613 decimal digits.
  EXPECT_EQ(power.size(), 3613u);
  EXPECT_EQ(power.substr(power.size() - 9), lowDigitsOfPowerOfTwo(12000));
  EXPECT_EQ(loadYaml(octal).text, power);
  const std::string twoKeys = "? " + hex + "\n: a\n? " + octal + "\n: b\n";  // too long for implicit keys
  EXPECT_THAT(errorOf(twoKeys), ::testing::StartsWith("found duplicate key " + power.substr(0, 200) + "... at line 3"));

  // Exactly 4096 digits are still accepted.
  EXPECT_EQ(loadYaml("0x" + std::string(4096, 'f')).kind, YamlValue::Kind::Int);
  EXPECT_EQ(errorOf("a: 0x" + std::string(300'000, 'F')),
            "integer too long (more than 4096 digits in base 16) at line 1, column 4");
  EXPECT_EQ(errorOf("a: !!int 0o" + std::string(4097, '7')),
            "integer too long (more than 4096 digits in base 8) at line 1, column 4");
  // A float tag does not get round the limit on hex digits. The place is that of the tag, where
  // the value starts.
  EXPECT_EQ(errorOf("a: !!float 0x" + std::string(4097, '7')),
            "integer too long (more than 4096 digits in base 16) at line 1, column 4");
  // Long floating-point texts are read at once too.
  EXPECT_EQ(loadYaml("1." + std::string(300'000, '5')).toText(), "1.5555555555555556");
}

TEST(HostileHeader, DuplicateKeysAreFoundInLinearTime) {
  std::string many;
  // Comparing each key with all earlier ones would take about 1.25 billion comparisons here.
  for (int i = 0; i < 50'000; ++i) many += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  EXPECT_EQ(loadYaml(many).entries.size(), 50'000u);
  EXPECT_EQ(errorOf(many + "k49999: again\n"), "found duplicate key k49999 at line 50001, column 1");
  // Equal values, written differently, of every kind; NaN equals nothing, not even itself.
  EXPECT_EQ(errorOf("[a, 1]: x\n[ 'a', 0x1 ]: y"), "found duplicate key [a, 1] at line 2, column 1");
  EXPECT_EQ(errorOf("{a: ~}: x\n{'a': null}: y"), "found duplicate key {a=null} at line 2, column 1");
  // The message shows the later key, in normalised form: -0.0 here, and [a, 1] for [ 'a', 0x1 ]
  // above.
  EXPECT_EQ(errorOf("0.0: x\n-0.0: y"), "found duplicate key -0.0 at line 2, column 1");
  EXPECT_EQ(errorOf("true: x\nTrue: y"), "found duplicate key true at line 2, column 1");
  // Values of different kinds are different keys, so 1, 1.0 and '1' can stand together.
  EXPECT_EQ(errorOf("1: x\n1.0: y\n'1': z\n.nan: a\n.NaN: b\n[.nan]: c\n[.nan]: d"), "no error");
}

TEST(HostileHeader, MessagesShowTheStartOfLongTexts) {
  const std::string x(100'000, 'x');
  const std::string start = std::string(200, 'x') + "...";
  EXPECT_EQ(errorOf("a: !!int " + x),
            "the text '" + start + "' is not a valid tag:yaml.org,2002:int at line 1, column 4");
  // The tag's "!" counts towards the 200 characters shown, so one x fewer fits; the "*" of an
  // alias, below, does not count.
  EXPECT_EQ(errorOf("a: !" + x + " b"), "could not determine a constructor for the tag !" + start.substr(1) +
                                            " at line 1, column 4");
  EXPECT_EQ(errorOf("a: *" + x), "found undefined alias *" + start + " at line 1, column 4");
  EXPECT_EQ(errorOf("? " + x + "\n: 1\n? " + x + "\n: 2\n"), "found duplicate key " + start + " at line 3, column 3");
}

TEST(HostileHeader, TextsOfTheHeaderReachMessagesEscaped) {
  // A YAML escape writes any character, a terminal's controls among them.
  EXPECT_EQ(errorOf("\"\\e]0;title\\a\": 1\n\"\\e]0;title\\a\": 2"),
            "found duplicate key \\x1B]0;title\\x07 at line 2, column 1");
  EXPECT_EQ(errorOf("a: !!int \"1\\e[2J\""),
            "the text '1\\x1B[2J' is not a valid tag:yaml.org,2002:int at line 1, column 4");
  // %1B in a tag is decoded to the escape character, so it too must be written out as \x1B in the
  // message.
  EXPECT_EQ(errorOf("a: !x%1By b"), "could not determine a constructor for the tag !x\\x1By at line 1, column 4");
}

}  // namespace
