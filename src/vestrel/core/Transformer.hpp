#pragma once
// Producers of visits: a Transformer feeds values of its type to any visitor; a Readable is a value that can
// feed itself to one.

#include <any>

#include "vestrel/core/Visitor.hpp"

namespace vestrel::core {

template <typename T>
class Transformer {
 public:
  virtual ~Transformer() = default;
  // Walks the value into the visitor and returns the visitor's result.
  virtual std::any transform(const T& value, Visitor& visitor) const = 0;
};

class Readable {
 public:
  virtual ~Readable() = default;
  virtual std::any transform(Visitor& visitor) const = 0;
};

}  // namespace vestrel::core
