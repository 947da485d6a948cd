#pragma once
// A growable character buffer that collects text before it reaches a sink. Characters are UTF-8 code units.
// The array is reachable directly, so that formatters can write into it after one room check.

#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace vestrel::core {

class CharBuilder {
 public:
  // The buffer never holds this many characters (its capacity is a doubling 32-bit count); reaching it is
  // a std::length_error.
  static constexpr std::size_t kMaxLength = std::size_t{1} << 30;

  CharBuilder() : arr_(std::make_unique<char[]>(32)), capacity_(32) {}
  CharBuilder(const CharBuilder&) = delete;
  CharBuilder& operator=(const CharBuilder&) = delete;

  void append(char c) {
    if (length_ == capacity_) ensureLength(1);
    arr_[length_++] = c;
  }
  // Appends characters that fit: call ensureLength first.
  void appendUnsafe(char c) { arr_[length_++] = c; }
  void appendAll(const char* chars, std::size_t count) {
    ensureLength(count);
    std::memcpy(arr_.get() + length_, chars, count);
    length_ += static_cast<int>(count);
  }

  // Makes room for n more characters: the capacity doubles until it holds length + n.
  void ensureLength(std::size_t n) {
    const auto length = static_cast<std::size_t>(length_);
    if (n >= kMaxLength - length) {
      throw std::length_error("JSON text too long: the element buffer would hold " + std::to_string(length) + " + " +
                              std::to_string(n) + " characters, 2^30 or more");
    }
    std::size_t next = static_cast<std::size_t>(capacity_);
    while (next < length + n) next *= 2;
    if (next != static_cast<std::size_t>(capacity_)) grow(static_cast<int>(next));
  }

  // Hands the characters in use to the sink in one write when there are more than threshold of them.
  void writeOutToIfLongerThan(std::string& sink, int threshold) {
    if (length_ > threshold) {
      sink.append(arr_.get(), static_cast<std::size_t>(length_));
      length_ = 0;
    }
  }

  char* arr() { return arr_.get(); }
  int length() const { return length_; }
  int capacity() const { return capacity_; }
  void setLength(int length) { length_ = length; }

 private:
  void grow(int capacity) {
    auto next = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
    std::memcpy(next.get(), arr_.get(), static_cast<std::size_t>(length_));
    arr_ = std::move(next);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> arr_;
  int capacity_;
  int length_ = 0;
};

}  // namespace vestrel::core
