/*
 * Turns a value into text by choosing one branch at compile time from its type. The order of the
 * branches matters, since a type may satisfy several tests and the first match wins. Optionals,
 * pairs, vectors and maps call textOf again on their contents, so nesting works to any depth.
 * recordText joins the text forms of a record's fields, and a toString built on it leads back into
 * textOf for nested records.
 */
#pragma once
// Text forms of the values inside the library's records: texts as they are, booleans as true/false, numbers in
// decimal, absent optionals as "None", lists as "[a,b]", maps as "{k=v,...}", records through their toString.

#include <any>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Utf16.hpp"

namespace clavex {

std::string describeError(const std::exception_ptr& error);

namespace textform_detail {
// These traits match exact library types; textOf deduces T without const or reference, so a const
// vector still matches.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <typename T>
struct IsPair : std::false_type {};
template <typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};
}  // namespace textform_detail

template <typename T>
std::string textOf(const T& value) {
  using namespace textform_detail;
  // Must precede the toString and stream tests, so that text comes out unquoted and unchanged.
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char16_t>) {
    // char16_t also counts as arithmetic, so a later test would print u'a' as 97.
    return platform::utf16::toUtf8(std::u16string(1, value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else if constexpr (std::is_same_v<T, std::exception_ptr>) {
    return describeError(value);
  } else if constexpr (std::is_same_v<T, std::any>) {
    return value.has_value() ? "<value>" : "<empty>";
  } else if constexpr (IsOptional<T>::value) {
    // A present value is wrapped, so an optional 3 gives "Some(3)".
    return value ? "Some(" + textOf(*value) + ")" : "None";
  } else if constexpr (IsPair<T>::value) {
    return "(" + textOf(value.first) + "," + textOf(value.second) + ")";
  } else if constexpr (IsVector<T>::value) {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) out += (i ? "," : "") + textOf(value[i]);
    return out + "]";
  } else if constexpr (IsMap<T>::value) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : value) {
      out += (first ? "" : ",") + textOf(k) + "=" + textOf(v);
      first = false;
    }
    return out + "}";
  } else if constexpr (requires { value.toString(); }) {
    return value.toString();
  } else if constexpr (requires(std::ostream& os) { os << value; }) {
    // Reached only by types without a usable toString, which takes precedence over operator<<.
    std::ostringstream out;
    out << value;
    return out.str();
  } else {
    return "<value>";
  }
}

// "Name(field,field,...)" from the text forms of the fields.
template <typename... Fields>
std::string recordText(std::string_view name, const Fields&... fields) {
  std::string out(name);
  out += '(';
  // The comma fold runs left to right, so the flag is still true only for the first field: name
  // "P" with 1 and true gives "P(1,true)", and no fields give "P()".
  bool first = true;
  ((out += (first ? "" : ","), out += textOf(fields), first = false), ...);
  out += ')';
  return out;
}

}  // namespace clavex
