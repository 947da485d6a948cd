#pragma once
// The hash functions of the path values: stable across runs, computed over UTF-16 code units so that a
// text hashes the same way whatever its UTF-8 spelling of the same characters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Utf16.hpp"

namespace os {

inline std::int32_t textHash(std::string_view text) {
  std::uint32_t h = 0;
  platform::utf16::forEachUnit(text, [&](char16_t u) { h = 31 * h + u; });
  return static_cast<std::int32_t>(h);
}

inline std::int32_t segmentsHash(const std::vector<std::string>& segments) {
  std::uint32_t h = 1;
  for (const auto& s : segments) h = 31 * h + static_cast<std::uint32_t>(textHash(s));
  return static_cast<std::int32_t>(h);
}

}  // namespace os
