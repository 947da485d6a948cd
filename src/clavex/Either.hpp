#pragma once
// The two-sided value of the library: an error text on the left (index 0) or a value on the right (index 1).
// It has the same shape as the launcher's two-sided values, so a parse outcome can be handed on unchanged.

#include <string>
#include <utility>
#include <variant>

namespace clavex {

template <typename T>
using Either = std::variant<std::string, T>;

// Built through the index, so that Either<std::string> stays unambiguous.
template <typename T>
Either<T> left(std::string error) {
  return Either<T>(std::in_place_index<0>, std::move(error));
}

template <typename T>
Either<T> right(T value) {
  return Either<T>(std::in_place_index<1>, std::move(value));
}

template <typename T>
bool isLeft(const Either<T>& e) {
  return e.index() == 0;
}

template <typename T>
const std::string& leftOf(const Either<T>& e) {
  return std::get<0>(e);
}

template <typename T>
const T& rightOf(const Either<T>& e) {
  return std::get<1>(e);
}

template <typename T>
T&& rightOf(Either<T>&& e) {
  return std::get<1>(std::move(e));
}

}  // namespace clavex
