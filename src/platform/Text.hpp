#pragma once
// Small text helpers shared by the packages.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Every piece between separators, empty ones included: "a::b" gives "a", "", "b"; "" gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator);

// A text of random lower-case hexadecimal digits, for unique temporary names.
std::string randomHex(std::size_t digits);

}  // namespace platform::text
