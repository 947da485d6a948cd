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
      {"a\\xE9", true, "a\\\\xE9"},                   // a backslash of the text cannot pass for an escape
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::text::isUtf8(c.text), c.utf8) << c.displayed;
    EXPECT_EQ(platform::text::escapeForDisplay(c.text), c.displayed);
  }
}

}  // namespace
