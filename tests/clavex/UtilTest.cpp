/*
 * Checks the helpers that the rest of the library builds on: mapping field names to option names,
 * quoting tokens for messages, and adding to a grouping map without changing it. The first two run
 * over tables of input and expected output.
 */
#include "clavex/Util.hpp"

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

TEST(NameMapping, KebabCase) {
  // A separator goes before a capital that follows a small letter or a digit, and before a digit
  // that follows a letter. None goes between two capitals or from a digit to a small letter. So
  // x1Y2z becomes x-1-y-2z, and JSONValue stays one word.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"noDaemon", "no-daemon"},
      {"bspInstall", "bsp-install"},
      {"useFileLocks", "use-file-locks"},
      {"metaLevel", "meta-level"},
      {"ticker", "ticker"},
      {"", ""},
      {"JSONValue", "jsonvalue"},
      {"MyOption", "my-option"},
      {"ABc", "abc"},
      {"watch2", "watch-2"},
      {"v2Format", "v-2-format"},
      {"a1b", "a-1b"},
      {"aB1", "a-b-1"},
      {"already-kebab", "already-kebab"},
      {"snake_Case", "snake_case"},
      {"x1Y2z", "x-1-y-2z"},
      {"\xC3\x89" "t\xC3\xA9" "Fort", "\xC3\xA9" "t\xC3\xA9-fort"},  // Unicode capitals: Été + Fort
      {"ab\xD9\xA3", "ab-\xD9\xA3"},                        // an Arabic-Indic digit is a digit
      {"a\xF0\x9F\x98\x80" "B", "a\xF0\x9F\x98\x80" "b"},   // a surrogate pair is neither letter nor digit
  };
  for (const auto& [name, mapped] : cases) {
    EXPECT_EQ(Util::kebabCaseNameMapper(name), std::optional<std::string>(mapped)) << name;
  }
  EXPECT_EQ(Util::baseNameMapper("fooBar9", u'_'), std::optional<std::string>("foo_bar_9"));
  // No name at all, which differs from the empty name that kebab case gives for an empty input.
  EXPECT_EQ(Util::nullNameMapper("noDaemon"), std::nullopt);
}

TEST(Literalize, EscapesQuotesBackslashesAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b", "\"a\\\"b\""},
      {"\n", "\"\\n\""},
      {"\x1b", "\"\\u001b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\b\f\r\t", "\"\\b\\f\\r\\t\""},
      {"\x7f", "\"\x7f\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"", "\"\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(Util::literalize(text, false), quoted) << text;
  // The second argument turns on escaping of characters beyond plain ASCII; with false the same é
  // stays as it is.
  EXPECT_EQ(Util::literalize("\xC3\xA9", true), "\"\\u00e9\"");
  EXPECT_EQ(Util::literalize("\x7f", true), "\"\\u007f\"");
  // Escapes are written per UTF-16 unit, so one emoji gives two of them.
  EXPECT_EQ(Util::literalize("\xF0\x9F\x98\x80", true), "\"\\ud83d\\ude00\"");
}

TEST(AppendMap, AddsAtTheEndAndLeavesTheGivenMapAlone) {
  LauncherLike set;
  const GroupingMap empty;
  // Each step keeps its result under its own name, so the earlier maps can be checked after the
  // later calls.
  const GroupingMap one = Util::appendMap(empty, set.jobs, "a");
  const GroupingMap two = Util::appendMap(one, set.jobs, "b");
  const GroupingMap three = Util::appendMap(two, set.interactive, "");
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(*one.find(set.jobs), (Tokens{"a"}));
  EXPECT_EQ(*two.find(set.jobs), (Tokens{"a", "b"}));
  EXPECT_EQ(three.size(), 2u);
  EXPECT_EQ(*three.find(set.interactive), (Tokens{""}));
  EXPECT_EQ(three, (GroupingMap{{set.interactive, {""}}, {set.jobs, {"a", "b"}}}));  // order does not matter
}

}  // namespace
