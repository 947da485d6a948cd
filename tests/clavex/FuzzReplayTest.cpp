// Runs the fuzz entry of the argument parser over its seed inputs and a few thousand pseudo-random token lists,
// so that the rules it checks hold in every ordinary build.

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

TEST(FuzzReplay, SeedInputs) {
  const auto seeds = testsupport::fuzzSeeds("clavex");
  for (const auto& [path, input] : seeds) EXPECT_EQ(runInput(input), 0) << path;
  EXPECT_GE(seeds.size(), 5u);
}

TEST(FuzzReplay, PseudoRandomTokenLists) {
  const std::vector<std::string> pieces = {
      "-", "--", "---", "=", "==", "-v", "-q", "-j", "-D", "-L", "-r", "-x", "-5", "-=", "-\xC3\xA9", "--jobs",
      "--jobs=", "--define", "--define=a=1", "--import", "--color", "--watch", "--watch=", "--level", "--chancy",
      "--no-daemon", "--noDaemon", "--no-daemon=true", "--verbose", "--secret", "--required", "--task", "--file",
      "--threadCount", "--unknown", "compile", "a=1", "k", "1", "-1", "+7", "2147483648", "TRUE", "false", "maybe",
      "boom!", "what?", "", " ", "\t", "\r\n", "\"", "\\", "|", "  |x", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF",
      "-vq", "-vj4", "-jv", "-Dk=v", "-qx", "-L=3", "-\xC3\xA9!",
  };
  std::mt19937 random(20240601);
  for (int round = 0; round < 4000; ++round) {
    std::string input;
    input += static_cast<char>(random() & 0xFF);
    input += static_cast<char>(random() & 0xFF);
    const int count = static_cast<int>(random() % 9);
    for (int t = 0; t < count; ++t) {
      if (t) input += '\0';
      input += pieces[random() % pieces.size()];
      if (random() % 5 == 0) input += pieces[random() % pieces.size()];  // glued pieces make new tokens
    }
    ASSERT_EQ(runInput(input), 0) << round;
  }
}

}  // namespace
