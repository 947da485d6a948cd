#pragma once
// A block of bytes with equality by content and a UTF-8 text form. Copies share one array, which nothing
// changes once the block is made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fenk {

class Bytes {
 public:
  Bytes() : Bytes(std::vector<std::uint8_t>{}) {}
  explicit Bytes(std::vector<std::uint8_t> array)
      : array_(std::make_shared<const std::vector<std::uint8_t>>(std::move(array))) {}
  explicit Bytes(std::shared_ptr<const std::vector<std::uint8_t>> array) : array_(std::move(array)) {}
  // The UTF-8 bytes of a text.
  static Bytes ofText(const std::string& text) { return Bytes(std::vector<std::uint8_t>(text.begin(), text.end())); }

  const std::vector<std::uint8_t>& array() const { return *array_; }

  // Equal in number and value of bytes.
  bool operator==(const Bytes& other) const { return array_ == other.array_ || *array_ == *other.array_; }
  std::size_t hashCode() const;
  // The bytes decoded as UTF-8; a malformed sequence becomes U+FFFD.
  std::string toString() const;

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> array_;
};

}  // namespace fenk

template <>
struct std::hash<fenk::Bytes> {
  std::size_t operator()(const fenk::Bytes& bytes) const { return bytes.hashCode(); }
};
