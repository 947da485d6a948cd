#pragma once
// The failure of an accessor used on a value of another kind: "<msg> (data: <the value as compact JSON>)".

#include <any>
#include <stdexcept>
#include <string>

#include "tolvo/Value.hpp"

namespace tolvo {

class InvalidData : public std::runtime_error {
 public:
  InvalidData(Value data, std::string msg)
      : std::runtime_error(msg + " (data: " + data.toString() + ")"), data_(std::move(data)), msg_(std::move(msg)) {}

  const Value& data() const { return data_; }
  const std::string& msg() const { return msg_; }

  bool operator==(const InvalidData& other) const { return data_ == other.data_ && msg_ == other.msg_; }
  static constexpr int productArity() { return 2; }
  static std::string productPrefix() { return "InvalidData"; }
  std::any productElement(int index) const {
    if (index == 0) return data_;
    if (index == 1) return msg_;
    throw std::out_of_range(std::to_string(index));
  }

 private:
  Value data_;
  std::string msg_;
};

// Selection of a key in an object.
struct StringSelector {
  std::string key;
  Value apply(const Value& value) const { return value(key); }
};

}  // namespace tolvo
