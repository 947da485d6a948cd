#pragma once
// Byte counts as messages write them: "8 MiB", "64 KiB", "300 bytes".

#include <cstdint>
#include <string>

namespace resolver {

inline std::string byteCount(std::uint64_t bytes) {
  static const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (unit < 4 && bytes >= 1024 && bytes % 1024 == 0) bytes /= 1024, ++unit;
  return std::to_string(bytes) + " " + units[unit];
}

}  // namespace resolver
