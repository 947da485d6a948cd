#pragma once
// The two field value types that the library defines: a switch (Flag) and the values read from the tokens that
// grouping did not place (Leftover).

#include <any>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "clavex/TextForm.hpp"

namespace clavex {

struct Flag {
  bool value = false;

  bool operator==(const Flag&) const = default;
  std::string toString() const { return recordText("Flag", value); }
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const {
    if (i != 0) throw std::out_of_range(std::to_string(i));
    return value;
  }
};

template <typename T>
struct Leftover {
  std::vector<T> value;

  bool operator==(const Leftover&) const = default;
  std::string toString() const { return recordText("Leftover", value); }
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const {
    if (i != 0) throw std::out_of_range(std::to_string(i));
    return value;
  }
};

}  // namespace clavex

template <>
struct std::hash<clavex::Flag> {
  std::size_t operator()(const clavex::Flag& f) const { return f.value ? 1231 : 1237; }
};

template <typename T>
struct std::hash<clavex::Leftover<T>> {
  std::size_t operator()(const clavex::Leftover<T>& l) const {
    std::size_t h = 0x4c656674;
    for (const T& v : l.value) h = h * 31 + std::hash<T>()(v);
    return h;
  }
};
