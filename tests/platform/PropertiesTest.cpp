/*
 * Checks the parser that turns properties text into a map, and the table that holds host facts and
 * values set by the program. The table is shared by the whole process, so its tests call
 * initHostFacts first and must not leave changed facts behind.
 */
#include "platform/Properties.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/UserDatabase.hpp"

namespace {

using platform::properties::parseText;

TEST(PropertiesText, ReadsTheUsualForms) {
  const auto p = parseText(
      "# a comment\n"
      "! another comment\n"
      "\n"
      "defaultJvmVersion=zulu\\:21\n"
      "colon:value\n"
      "blank value with blanks  \n"
      "  indented = spaced  \n"
      "escapes=a\\tb\\nc\\\\d\n"
      "unicode=\\u00e9\\uD83D\\uDE00\n"
      "continued=one, \\\n"
      "          two\n"
      "crlf=x\r\n"
      "empty=\n"
      "key\\=with\\:seps=v\n");
  const std::map<std::string, std::string> expected = {
      {"defaultJvmVersion", "zulu:21"},
      {"colon", "value"},
      {"blank", "value with blanks  "},
      {"indented", "spaced  "},
      {"escapes", "a\tb\nc\\d"},
      {"unicode", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"continued", "one, two"},
      {"crlf", "x"},
      {"empty", ""},
      {"key=with:seps", "v"},
  };
  EXPECT_EQ(p, expected);
}

TEST(PropertiesText, LaterKeysWinAndMalformedUnicodeFails) {
  EXPECT_EQ(parseText("a=1\na=2").at("a"), "2");
  // Both too few hex digits and characters that are no hex digits make the parse throw.
  EXPECT_THROW(parseText("a=\\u12"), std::invalid_argument);
  EXPECT_THROW(parseText("a=\\uzzzz"), std::invalid_argument);
}

TEST(PropertyTable, HostFactsAreComputedWhenReadAndReplacedUnread) {
  platform::properties::initHostFacts();
  // Every fact is in the table for a reader of all entries, whether or not it was read before.
  std::map<std::string, std::string> all;
  // Taken before any single fact is read, so the snapshot itself has to supply them.
  for (const auto& [key, value] : platform::properties::snapshot()) all[key] = value;
  for (const char* key : {"os.name", "os.arch", "os.version", "user.home", "user.name", "user.dir",
                          "file.separator", "path.separator", "line.separator"}) {
    EXPECT_TRUE(all.contains(key)) << key;
  }
  const auto user = platform::users::byId(::geteuid());
  ASSERT_TRUE(user.has_value());
  // An empty home in the user database makes HOME the expected answer.
  EXPECT_EQ(all["user.home"], user->home.empty() ? std::getenv("HOME") : user->home);
  EXPECT_EQ(platform::properties::get("user.dir"), std::filesystem::current_path().string());

  // A filtered snapshot gives only the entries that pass, and a value set before the first read wins.
  platform::properties::initHostFacts();
  // Nothing has been read since the table was set up again, so a fact computed later must not
  // overwrite this value.
  platform::properties::set("user.home", "/elsewhere");
  const auto userKeys = platform::properties::snapshot([](const std::string& key) { return key.starts_with("user."); });
  std::map<std::string, std::string> users(userKeys.begin(), userKeys.end());
  // These are user.home, user.name and user.dir.
  EXPECT_EQ(users.size(), 3u);
  EXPECT_EQ(users["user.home"], "/elsewhere");
  // Puts the real home back for the tests that follow in this process.
  platform::properties::initHostFacts();
}

TEST(PropertyTable, HoldsHostFactsAndUserValues) {
  platform::properties::initHostFacts();
  EXPECT_EQ(platform::properties::get("os.name"), "Linux");
  EXPECT_TRUE(platform::properties::get("user.home").has_value());
  platform::properties::set("zarn.test", "1");
  EXPECT_EQ(platform::properties::get("zarn.test"), "1");
  platform::properties::remove("zarn.test");
  EXPECT_FALSE(platform::properties::get("zarn.test").has_value());
}

}  // namespace
