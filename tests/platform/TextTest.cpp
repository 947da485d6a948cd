#include "platform/Text.hpp"

#include <gtest/gtest.h>

namespace {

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
