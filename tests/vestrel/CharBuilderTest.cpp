// The element buffer: growth by doubling and the write-out threshold.

#include "vestrel/core/CharBuilder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

TEST(CharBuilder, GrowsByDoublingAndKeepsItsCharacters) {
  vestrel::core::CharBuilder sb;
  EXPECT_EQ(sb.capacity(), 32);
  // The 33rd character no longer fits into 32, so the capacity doubles to 64; asking for 200 later
  // doubles twice more, to 256, and a smaller request leaves it there.
  for (int i = 0; i < 33; ++i) sb.append(static_cast<char>('a' + i % 26));
  EXPECT_EQ(sb.capacity(), 64);
  sb.ensureLength(200);
  EXPECT_EQ(sb.capacity(), 256);
  sb.ensureLength(10);
  EXPECT_EQ(sb.capacity(), 256);
  std::string sink = ">";
  // 33 characters are not longer than 33, so nothing moves; a threshold of 32 empties the buffer
  // into the sink, after what it already held.
  sb.writeOutToIfLongerThan(sink, 33);
  EXPECT_EQ(sink, ">");
  sb.writeOutToIfLongerThan(sink, 32);
  EXPECT_EQ(sink, ">abcdefghijklmnopqrstuvwxyzabcdefg");
  EXPECT_EQ(sb.length(), 0);
}

TEST(CharBuilder, NeverGrowsToTwoToThe30Characters) {
  vestrel::core::CharBuilder sb;
  sb.append('x');
  const std::size_t max = vestrel::core::CharBuilder::kMaxLength;
  EXPECT_THROW(sb.ensureLength(max - 1), std::length_error);
  EXPECT_THROW(sb.ensureLength(std::numeric_limits<std::size_t>::max()), std::length_error);
  // A refused request changes neither capacity nor length.
  EXPECT_EQ(sb.capacity(), 32);
  EXPECT_EQ(sb.length(), 1);
}

}  // namespace
