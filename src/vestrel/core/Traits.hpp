#pragma once
// What generic containers need to know of their elements: whether a value is absent (a null reference,
// an empty optional), its text form, and a hash consistent with its equality.

#include <charconv>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vestrel::core {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Whether the value stands for a missing reference.
template <typename T>
bool isAbsent(const T& value) {
  if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (std::is_pointer_v<T> || IsSharedPtr<T>::value) {
    return value == nullptr;
  } else {
    (void)value;
    return false;
  }
}

// The text form of a value: "null" for an absent one.
template <typename T>
std::string textOf(const T& value) {
  if constexpr (IsOptional<T>::value || IsSharedPtr<T>::value || std::is_pointer_v<T>) {
    if (isAbsent(value)) return "null";
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(value));
    } else {
      return textOf(*value);
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
  } else {
    return value.toString();
  }
}

// A hash consistent with ==: a type's own hashCode() where it has one, else std::hash.
template <typename T>
std::size_t hashOf(const T& value) {
  if constexpr (requires { { value.hashCode() } -> std::convertible_to<std::size_t>; }) {
    return static_cast<std::size_t>(value.hashCode());
  } else if constexpr (IsOptional<T>::value) {
    return value ? hashOf(*value) * 31 + 1 : 0;
  } else {
    return std::hash<T>{}(value);
  }
}

// Mixes a hash into a running one (order-dependent).
inline std::size_t mixHash(std::size_t seed, std::size_t h) {
  return seed ^ (h + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace vestrel::core
