/*
 * Cuts texts into pieces and makes random digit strings.
 */
#include "platform/Text.hpp"

#include <random>

namespace platform::text {

// The pieces are views into text, whose characters must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string randomHex(std::size_t digits) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(digits);
  std::uint64_t v = rng();
  for (std::size_t i = 0; i < digits; ++i, v >>= 4) {
    // A 64-bit value holds 16 digits; the next is drawn at index 15, 31 and so on, before zeros
    // shift in.
    if (i % 16 == 15) v = rng();
    s += hex[v & 15];
  }
  return s;
}

}  // namespace platform::text
