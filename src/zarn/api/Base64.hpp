#pragma once
// Base64 of RFC 4648: the standard alphabet (not the URL-safe one), "=" padding, no line breaks.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::api::Base64 {

// A text that is not Base64: a character outside the alphabet, misplaced padding or a wrong length.
class DecodingError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

std::string encode(const std::vector<std::uint8_t>& bytes);

// Expects whole groups of four characters, the last one padded with "=" as needed.
std::vector<std::uint8_t> decode(std::string_view text);

}  // namespace zarn::api::Base64
