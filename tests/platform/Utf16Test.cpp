#include "platform/Utf16.hpp"

#include <gtest/gtest.h>

namespace {

namespace u = platform::utf16;

TEST(Utf16, CountsAndComparesCodeUnits) {
  EXPECT_EQ(u::length("abc"), 3u);
  EXPECT_EQ(u::length("\xC3\xA9"), 1u);          // e acute
  EXPECT_EQ(u::length("\xF0\x9F\x98\x80"), 2u);  // a surrogate pair
  // U+FF61 sorts after U+1F600 by code units (the pair starts with 0xD83D).
  EXPECT_GT(u::compare("\xEF\xBD\xA1", "\xF0\x9F\x98\x80"), 0);
  EXPECT_LT(u::compare("a", "b"), 0);
  EXPECT_EQ(u::compare("same", "same"), 0);
}

TEST(Utf16, RoundTripsAndReplacesInvalidBytes) {
  const std::string text = "x\xC3\xA9\xF0\x9F\x98\x80y";
  EXPECT_EQ(u::toUtf8(u::fromUtf8(text)), text);
  EXPECT_EQ(u::sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(u::sanitize("\xC3"), "\xEF\xBF\xBD");
  EXPECT_EQ(u::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
