#include "platform/Text.hpp"

#include <gtest/gtest.h>

namespace {

struct Shown {
  std::string text;
  bool utf8;
  std::string displayed;
};

TEST(Text, UnlessATextIsUtf8ItsDisplayShowsTheBytesItIsMadeOf) {
  const Shown cases[] = {
      {"", true, ""},
      {"/home/u/project", true, "/home/u/project"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},       // a replacement character of its own
      {"caf\xE9", false, "caf\\xE9"},                 // Latin-1
      {"caf\xE9/x", false, "caf\\xE9/x"},             // what follows a bad byte is shown as it is
      {"\xC3", false, "\\xC3"},                       // a character cut short
      {"\xC3(", false, "\\xC3("},
      {"\xC0\xAF", false, "\\xC0\\xAF"},              // an overlong "/"
      {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},     // a surrogate
      {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xFF\xFE", false, "\\xFF\\xFE"},
      {"a\tb\nc\x1B[31m\x7F", true, "a\\x09b\\x0Ac\\x1B[31m\\x7F"},  // control characters act on a terminal
      {"\xC2\x9B" "31m", true, "\\xC2\\x9B31m"},     // so does a C1 one
      {"\xC2\xA0", true, "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::text::isUtf8(c.text), c.utf8) << c.displayed;
    EXPECT_EQ(platform::text::printable(c.text), c.displayed);
  }
  // What a reader that stops at the first bad byte keeps.
  EXPECT_EQ(platform::text::validUtf8Prefix("caf\xC3\xA9/\xE9/x"), 6u);
  EXPECT_EQ(platform::text::validUtf8Prefix("\xC3"), 0u);
}

using platform::text::printable;

TEST(Printable, EscapesWhatATerminalWouldObey) {
  struct Case {
    std::string text, shown;
  };
  const std::vector<Case> cases = {
      {"zulu 21.0.2, caf\xC3\xA9 \xE2\x82\xAC", "zulu 21.0.2, caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
      {"\x1b[31mEVIL\x1b]0;TITLE\x07", "\\x1B[31mEVIL\\x1B]0;TITLE\\x07"},
      {"a\nb\tc\rd\x7f", "a\\x0Ab\\x09c\\x0Dd\\x7F"},
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},           // the C1 control CSI
      {"\x9B" "2J \xFF\xC3", "\\x9B2J \\xFF\\xC3"},  // bytes of no UTF-8 character
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},              // a replacement character written as such
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(printable(printable(c.text)), c.shown) << "twice: " << c.shown;
  }
  EXPECT_EQ(printable("line\n\x1b[2Kline", true), "line\n\\x1B[2Kline");
}

}  // namespace
