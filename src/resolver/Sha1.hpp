#pragma once
// SHA-1 of downloaded bytes, computed while they arrive, to check them against the repository's .sha1 files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace resolver {

class Sha1 {
 public:
  Sha1();
  void update(const void* data, std::size_t size);
  // The digest as 40 lower-case hexadecimal digits; the object is spent afterwards.
  std::string hexDigest();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 5> h_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// The digest that a .sha1 file holds: its first word, 40 hexadecimal digits, in lower case. None when the
// content is not of that form.
std::optional<std::string> parseSha1File(std::string_view content);

}  // namespace resolver
