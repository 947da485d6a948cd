/*
 * Folds the bytes in order from 1, so an empty block hashes to 1 and {2, 3} to 1026.
 */
#include "fenk/Bytes.hpp"

#include <string_view>

#include "platform/Utf16.hpp"

namespace fenk {

std::size_t Bytes::hashCode() const {
  std::size_t h = 1;
  for (std::uint8_t b : *array_) h = 31 * h + b;
  return h;
}

std::string Bytes::toString() const {
  const auto& bytes = *array_;
  return platform::utf16::sanitize(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace fenk
