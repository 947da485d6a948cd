// Runs the fuzz entry of the build header reader over its seed inputs (among them every input the fuzzer
// found a fault with) and a few thousand pseudo-random headers, so that the rules it checks hold in every
// ordinary build.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int runInput(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(HeaderFuzzReplay, SeedInputs) {
  const auto seeds = testsupport::fuzzSeeds("build_header");
  for (const auto& [path, input] : seeds) EXPECT_EQ(runInput(input), 0) << path;
  EXPECT_GE(seeds.size(), 15u);
}

TEST(HeaderFuzzReplay, PseudoRandomHeaders) {
  const std::vector<std::string> pieces = {
      "//| ", "//|", "\n", "\r\n", "\r", " ", "  ", "\t", ": ", ":", "- ", "-", "? ", "?", "[", "]", "{", "}", ",",
      "&a ", "*a", "&b ", "*b", "!append ", "!!str ", "!!int ", "!!float ", "!!null ", "! ", "!x ", "|", "|-", ">",
      "'", "''", "\"", "\\", "\\u00e9", "\\x", "%YAML 1.2\n", "%TAG !e! tag:e,2000:\n", "%A ", "---", "...", "#",
      "0x1F", "0o17", "-0", ".inf", ".nan", "1e400", "~", "null", "true", "zarn-opts", "zarn-jvm-version", "a", "b",
      "${HOME}", "$NOPE", "$$", "\xef\xbf\xbd", "\xff", "\xcf", "\xed\xa0\x80", "\x01", std::string(1, '\0'),
  };
  std::mt19937 random(20241226);
  for (int round = 0; round < 4000; ++round) {
    std::string input(1, static_cast<char>(random() & 1 ? '1' : '0'));
    const int count = static_cast<int>(random() % 24);
    for (int t = 0; t < count; ++t) input += pieces[random() % pieces.size()];
    ASSERT_EQ(runInput(input), 0) << round;
  }
}

}  // namespace
