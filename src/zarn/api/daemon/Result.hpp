#pragma once
// The outcome of an operation of the build tool's API: a Success with a value, or a Failure with an error
// text and further diagnostics (which this system never fills).

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "clavex/TextForm.hpp"

namespace zarn::api::daemon {

template <typename T>
struct Success {
  T value;

  bool operator==(const Success&) const = default;
  static constexpr const char* caseName() { return "Success"; }
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const {
    if (i != 0) throw std::out_of_range(std::to_string(i));
    return value;
  }
  // The elements in field order.
  std::vector<std::any> elements() const { return {value}; }
  // "Success(" + the value's text + ")".
  std::string toString() const { return std::string(caseName()) + "(" + clavex::textOf(value) + ")"; }
};

struct Failure {
  std::string error;
  std::optional<std::string> file;          // the file that the failure refers to
  std::int32_t position = -1;               // position within that file; -1 for none
  std::vector<std::string> exceptionTraces;  // stack-trace records of the exceptions behind the failure
  std::string extraText;
  std::shared_ptr<const Failure> chainedFailure;  // the next failure of a chain, or null

  bool operator==(const Failure& o) const;
  static constexpr const char* caseName() { return "Failure"; }
  static constexpr std::size_t arity() { return 6; }
  std::any element(std::size_t i) const;
  // The elements in field order.
  std::vector<std::any> elements() const;
  std::string toString() const;
};

template <typename T>
using Result = std::variant<Success<T>, Failure>;

// A failure with the error text and every other field at its default.
inline Failure failureOf(std::string error) { return Failure{std::move(error), std::nullopt, -1, {}, {}, nullptr}; }

// A two-sided value: the error text (left) or the value (right).
template <typename T>
using Either = std::variant<std::string, T>;

template <typename T>
Result<T> fromEither(Either<T> either) {
  if (either.index() == 0) return failureOf(std::get<0>(std::move(either)));
  return Success<T>{std::get<1>(std::move(either))};
}

template <typename T>
std::optional<T> toOption(const Result<T>& r) {
  if (const auto* s = std::get_if<Success<T>>(&r)) return s->value;
  return std::nullopt;
}

template <typename T>
std::string toString(const Success<T>& s) {
  return s.toString();
}

template <typename T>
std::string toString(const Result<T>& r) {
  return std::visit([](const auto& c) { return c.toString(); }, r);
}

// "Success" or "Failure".
template <typename T>
std::string caseName(const Result<T>& r) {
  return std::visit([](const auto& c) { return std::string(c.caseName()); }, r);
}

template <typename T>
std::ostream& operator<<(std::ostream& out, const Success<T>& s) {
  return out << s.toString();
}
std::ostream& operator<<(std::ostream& out, const Failure& f);

std::size_t hashValue(const Failure& f);

}  // namespace zarn::api::daemon

template <>
struct std::hash<zarn::api::daemon::Failure> {
  std::size_t operator()(const zarn::api::daemon::Failure& f) const { return zarn::api::daemon::hashValue(f); }
};

template <typename T>
struct std::hash<zarn::api::daemon::Success<T>> {
  std::size_t operator()(const zarn::api::daemon::Success<T>& s) const { return std::hash<T>{}(s.value) * 31 + 7; }
};
