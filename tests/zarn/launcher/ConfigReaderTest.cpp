/*
 * Checks how YAML header text becomes a YamlValue, from single scalars and printed doubles to
 * whole documents, and how bad input ends. Values are mostly compared by kind and toText form,
 * since text alone would not tell the string 21 from the integer 21. Many faults come back as a
 * thrown YamlError, but others, such as an unclosed flow sequence, make parseYaml print its
 * message and end the process with status 1, which takes a death test to observe.
 */
#include "zarn/launcher/ConfigReader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using zarn::launcher::ConfigReader;
using zarn::launcher::YamlError;
using zarn::launcher::YamlValue;
using Kind = YamlValue::Kind;

// The name build.zarn makes messages count the "//| " marker before each header line. In "a:
// x\x01" the control character is the fifth of its line, so the error names column 9.
YamlValue parse(const std::string& text) { return ConfigReader::parseYaml(text, "build.zarn"); }

TEST(ConfigReader, ResolvesPlainScalarsByTheCoreSchema) {
  struct Case {
    std::string text;
    Kind kind;
    // The toText form is normalised and need not match the source: 0o17 shows as 15.
    std::string shown;
  };
  // Near misses must stay strings: an upper-case 0X prefix, a signed hex number, the digit 8 in
  // octal, an underscore between digits. Integers are not cut to 64 bits, as the 18 hex digits
  // (2^72 - 1) show, whereas 1e400 stays a Float and becomes Infinity.
  const std::vector<Case> cases = {
      {"", Kind::Null, "null"},          {"~", Kind::Null, "null"},         {"NULL", Kind::Null, "null"},
      {"true", Kind::Bool, "true"},      {"False", Kind::Bool, "false"},    {"yes", Kind::Str, "yes"},
      {"21", Kind::Int, "21"},           {"-0", Kind::Int, "0"},            {"+007", Kind::Int, "7"},
      {"0o17", Kind::Int, "15"},         {"0x1F", Kind::Int, "31"},         {"0X1F", Kind::Str, "0X1F"},
      {"-0x1F", Kind::Str, "-0x1F"},     {"0o8", Kind::Str, "0o8"},         {"1_000", Kind::Str, "1_000"},
      {"123456789012345678901234567890", Kind::Int, "123456789012345678901234567890"},
      {"0xFFFFFFFFFFFFFFFFFF", Kind::Int, "4722366482869645213695"},
      {"17.0", Kind::Float, "17.0"},     {"1e7", Kind::Float, "1.0E7"},     {".5", Kind::Float, "0.5"},
      {"1.", Kind::Float, "1.0"},        {"-1.5E-4", Kind::Float, "-1.5E-4"}, {"+.inf", Kind::Float, "Infinity"},
      {"-.Inf", Kind::Float, "-Infinity"}, {".NaN", Kind::Float, "NaN"},  {"1e400", Kind::Float, "Infinity"},
      {".", Kind::Str, "."},             {"1e", Kind::Str, "1e"},           {"-", Kind::Str, "-"},
      {"--foo", Kind::Str, "--foo"},     {"21.0.2", Kind::Str, "21.0.2"},   {"zulu:21", Kind::Str, "zulu:21"},
  };
  for (const auto& c : cases) {
    const YamlValue v = ConfigReader::resolvePlainScalar(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.toText(), c.shown) << c.text;
  }
}

TEST(ConfigReader, FormatsDoublesInTheirShortestForm) {
  // Plain notation runs from 0.001 to just below 10^7, so 9999999.0 is written out while 1e7 gives
  // 1.0E7 and 0.000999 gives 9.99E-4. At least one digit follows the point in both notations.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.0"},          {-0.0, "-0.0"},          {1.0, "1.0"},         {17.0, "17.0"},
      {0.1, "0.1"},          {0.001, "0.001"},        {0.000999, "9.99E-4"}, {9999999.0, "9999999.0"},
      {1e7, "1.0E7"},        {123456789.0, "1.23456789E8"}, {-2.5, "-2.5"}, {1.0 / 3, "0.3333333333333333"},
      {100.25, "100.25"},    {5e-324, "4.9E-324"},  {2e-5, "2.0E-5"}, {0.2, "0.2"}, {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"}, {1234567.5, "1234567.5"}, {12345678.5, "1.23456785E7"},
      {9.999e-4, "9.999E-4"}, {2.2250738585072014e-308, "2.2250738585072014E-308"}, {9.223372036854775808e18, "9.223372036854776E18"},
      {1e19, "1.0E19"}, {1e23, "1.0E23"}, {100.0, "100.0"},    {1.7976931348623157e308, "1.7976931348623157E308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  // Comparing texts tells -0.0 from 0.0 and lets NaN match, which comparing doubles would not.
  for (const auto& [value, shown] : cases) EXPECT_EQ(ConfigReader::formatDouble(value), shown) << shown;
}

TEST(ConfigReader, ReadsDocumentsWithTheAppendTag) {
  const YamlValue doc = parse(
      "zarn-opts: !append [--foo, --bar]\n"
      "zarn-jvm-version: '21'\n"
      "tagged: !!str 12\n"
      "nonspecific: ! 12\n"
      "anchored: &list [a, b]\n"
      "aliased: *list\n"
      "<<: {merge: keys are plain keys}\n"
      "block: |\n  text\n");
  // Must be an ASSERT: the lines below dereference what find returns, and it returns nullptr for a
  // missing key.
  ASSERT_EQ(doc.kind, Kind::Map);
  EXPECT_EQ(doc.find("zarn-opts")->toText(), "[--foo, --bar]");
  EXPECT_EQ(doc.find("zarn-jvm-version")->kind, Kind::Str);
  EXPECT_EQ(doc.find("tagged")->kind, Kind::Str);
  // A lone "!" keeps 12 a string, although a plain 12 would resolve to an integer.
  EXPECT_EQ(doc.find("nonspecific")->kind, Kind::Str);
  EXPECT_EQ(doc.find("aliased")->toText(), "[a, b]");
  EXPECT_EQ(doc.find("<<")->toText(), "{merge=keys are plain keys}");
  EXPECT_EQ(doc.find("block")->text, "text\n");
  // "<<" does not merge its map into the parent, so the inner key is not found at the top level.
  EXPECT_EQ(doc.find("merge"), nullptr);

  EXPECT_EQ(parse("").kind, Kind::Null);
  EXPECT_EQ(parse("# only a comment").kind, Kind::Null);
  EXPECT_EQ(parse("[a, 1]").toText(), "[a, 1]");
  EXPECT_EQ(parse("just text").toText(), "just text");
  EXPECT_EQ(parse("%YAML 1.2\n---\na: !!float 1\n").find("a")->toText(), "1.0");
}

TEST(ConfigReader, ConstructionAndCompositionErrorsAreThrown) {
  // Keys are compared by value, not spelling: 1 and 0x1 collide, and so do a and 'a'.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a: !append --foo", "could not determine a constructor for the tag !append"},
      {"a: !append {b: c}", "could not determine a constructor for the tag !append"},
      {"a: !custom x", "could not determine a constructor for the tag !custom"},
      {"a: !!int twelve", "is not a valid tag:yaml.org,2002:int"},
      {"a: 1\na: 2", "duplicate key"},
      {"1: a\n0x1: b", "found duplicate key 1"},
      {"a: x\n'a': y", "duplicate key"},
      {"a: *nowhere", "alias"},
      {"a: 1\n---\nb: 2", "expected a single document"},
      // Places of build.zarn, whose header lines stand after their "//| " markers (a bare "//|" when empty).
      {"a: \"unclosed",
       "build.zarn: found unexpected end of stream at line 1, column 17, while scanning a quoted scalar"},
      {"a: 1\nb\n",
       "build.zarn: could not find expected ':' at line 3, column 4, while scanning a simple key at line 2"},
      {"a: x\x01", "build.zarn: control characters are not allowed (#1) at line 1, column 9"},  // the reader's
      {std::string("a: [x\0y]", 9), "build.zarn: control characters are not allowed (#0) at line 1, column 10"},
      // U+2028 ends a line for the parser, not in the file.
      {"a: x\xE2\x80\xA8" "b: y\nc: d: e",
       "build.zarn: mapping values are not allowed in this context at line 2, column 9"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parse(text);
      ADD_FAILURE() << "no failure for " << text;
    } catch (const zarn::launcher::YamlStructureError& e) {
      // Handlers are tried in order, so this narrower one stands before YamlError and reports a
      // fault of the wrong kind.
      ADD_FAILURE() << "a structure error for " << text << ": " << e.what();
    } catch (const YamlError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(message)) << text;
    }
  }
}

TEST(ConfigReaderDeathTest, AStructureErrorEndsTheProcess) {
  // EXPECT_EXIT runs the call in a child process and matches its stderr. The final line break puts
  // the end of the text on an empty second line, whose bare "//|" takes three columns, hence
  // column 4.
  EXPECT_EXIT(parse("zarn-opts: [--foo, --bar\n"), ::testing::ExitedWithCode(1),
              ::testing::StartsWith("Failed de-serializing build header in build.zarn: did not find expected ',' or "
                                    "']' at line 2, column 4, while parsing a flow sequence at line 1, column 16\n"));
  // A .yaml name means no markers, so columns are those of the text itself.
  EXPECT_EXIT(ConfigReader::parseYaml("a: 1\n- b\n", "build.zarn.yaml"), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("Failed de-serializing build header in build.zarn.yaml: did not find expected key "
                                   "at line 2, column 1, while parsing a block mapping at line 1, column 1\n"));
}

}  // namespace
