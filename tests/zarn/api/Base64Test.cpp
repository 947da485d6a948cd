// Base64 with the standard alphabet and padding.

#include "zarn/api/Base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Base64 = zarn::api::Base64;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// The plain texts run from 0 to 6 bytes, so each remainder modulo 3 occurs: foob leaves one byte
// over and ends in two padding signs, fooba leaves two and ends in one.
TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64::encode(bytesOf(plain)), encoded);
    EXPECT_EQ(Base64::decode(encoded), bytesOf(plain));
  }
  // the standard alphabet's last two characters, not the URL-safe ones
  EXPECT_EQ(Base64::encode({0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Prefix lengths are 0, 37, 74 and so on up to 222. As 37 is 1 modulo 3, successive lengths pass
  // through all three padding cases.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<long>(n));
    const std::string text = Base64::encode(part);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(Base64::decode(text), part);
  }
}

TEST(Base64, RefusesTextsThatAreNotBase64) {
  // Covers a length that is no multiple of 4, foreign characters including the URL-safe ones and a
  // newline, and padding that comes too early or too often.
  for (const char* bad : {"Zm9", "Zm9v!A==", "Zm=v", "-_8=", "Zg==Zg==", "Z===", "====", "Zm9v\n"}) {
    EXPECT_THROW(Base64::decode(bad), Base64::DecodingError) << bad;
  }
}

}  // namespace
