#pragma once
// The outcome of every stage of a parse. Failures are values, never raised errors.
//
//   Result<T>   = Success<T> | ExceptionFailure | MismatchedArguments | InvalidArguments
//   Failure     =              ExceptionFailure | MismatchedArguments | InvalidArguments
//   ParamError  = ParamFailed | ParamException | DefaultFailed        (what went wrong with one signature)
//
// Grouping gives Success<TokenGrouping> or MismatchedArguments; invocation gives Success of the built value,
// InvalidArguments or ExceptionFailure. Error objects are std::exception_ptr and compare by identity. Every
// record has its kind name (kindName), a text form "Kind(field,...)", and element access by index.

#include <any>
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "clavex/ArgSig.hpp"
#include "clavex/TextForm.hpp"

namespace clavex {

namespace result_detail {
[[noreturn]] inline void badIndex(std::size_t i) { throw std::out_of_range(std::to_string(i)); }
}  // namespace result_detail

// `ParamError.Failed`: the reader returned the error text errMsg for the tokens.
struct ParamFailed {
  static constexpr std::string_view kindName = "Failed";
  ArgSig sig;
  std::vector<std::string> tokens;
  std::string errMsg;

  bool operator==(const ParamFailed&) const = default;
  std::string toString() const { return recordText(kindName, sig, tokens, errMsg); }
  static constexpr std::size_t arity() { return 3; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

// `ParamError.Exception`: the reader raised the error while reading the tokens.
struct ParamException {
  static constexpr std::string_view kindName = "Exception";
  ArgSig sig;
  std::vector<std::string> tokens;
  std::exception_ptr error;

  bool operator==(const ParamException&) const = default;
  std::string toString() const { return recordText(kindName, sig, tokens, error); }
  static constexpr std::size_t arity() { return 3; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

// `ParamError.DefaultFailed`: the signature's default function raised the error.
struct DefaultFailed {
  static constexpr std::string_view kindName = "DefaultFailed";
  ArgSig sig;
  std::exception_ptr error;

  bool operator==(const DefaultFailed&) const = default;
  std::string toString() const { return recordText(kindName, sig, error); }
  static constexpr std::size_t arity() { return 2; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

using ParamError = std::variant<ParamFailed, ParamException, DefaultFailed>;

std::string toString(const ParamError& e);
std::size_t hashValue(const ParamError& e);

template <typename T>
struct Success {
  static constexpr std::string_view kindName = "Success";
  T value;

  bool operator==(const Success&) const = default;
  std::string toString() const { return recordText(kindName, value); }
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const {
    if (i != 0) result_detail::badIndex(i);
    return value;
  }
};

// `Failure.Exception`: an error raised during invocation, the build function's included.
struct ExceptionFailure {
  static constexpr std::string_view kindName = "Exception";
  std::exception_ptr error;

  bool operator==(const ExceptionFailure&) const = default;
  std::string toString() const { return recordText(kindName, error); }
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

// `Failure.MismatchedArguments`: what grouping could not accept.
struct MismatchedArguments {
  static constexpr std::string_view kindName = "MismatchedArguments";
  std::vector<ArgSig> missing;
  std::vector<std::string> unknown;
  std::vector<std::pair<ArgSig, std::vector<std::string>>> duplicate;
  std::optional<ArgSig> incomplete;

  bool operator==(const MismatchedArguments&) const = default;
  std::string toString() const;
  static constexpr std::size_t arity() { return 4; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

// `Failure.InvalidArguments`: one or more signatures failed to read, in declaration order.
struct InvalidArguments {
  static constexpr std::string_view kindName = "InvalidArguments";
  std::vector<ParamError> errors;

  bool operator==(const InvalidArguments&) const = default;
  std::string toString() const;
  static constexpr std::size_t arity() { return 1; }
  std::any element(std::size_t i) const;
  std::size_t hash() const;
};

using Failure = std::variant<ExceptionFailure, MismatchedArguments, InvalidArguments>;

template <typename T>
using Result = std::variant<Success<T>, ExceptionFailure, MismatchedArguments, InvalidArguments>;

std::string toString(const Failure& f);

template <typename T>
std::string toString(const Result<T>& r) {
  return std::visit([](const auto& kind) { return kind.toString(); }, r);
}

template <typename T>
bool isSuccess(const Result<T>& r) {
  return r.index() == 0;
}

// The failure of a result, or nothing for a success.
template <typename T>
std::optional<Failure> failureOf(const Result<T>& r) {
  switch (r.index()) {
    case 1: return Failure(std::get<1>(r));
    case 2: return Failure(std::get<2>(r));
    case 3: return Failure(std::get<3>(r));
    default: return std::nullopt;
  }
}

// A failure seen as a result of any value type.
template <typename T>
Result<T> asResult(Failure f) {
  return std::visit([](auto&& kind) { return Result<T>(std::move(kind)); }, std::move(f));
}

// A success gives f of its value (itself any Result); a failure is passed on unchanged and f is not called.
template <typename T, typename F>
auto flatMap(Result<T> r, F&& f) -> std::invoke_result_t<F, T&&> {
  using R = std::invoke_result_t<F, T&&>;
  if (auto* s = std::get_if<0>(&r)) return std::forward<F>(f)(std::move(s->value));
  switch (r.index()) {
    case 1: return R(std::get<1>(std::move(r)));
    case 2: return R(std::get<2>(std::move(r)));
    default: return R(std::get<3>(std::move(r)));
  }
}

}  // namespace clavex

template <typename T>
struct std::hash<clavex::Success<T>> {
  std::size_t operator()(const clavex::Success<T>& s) const { return 0x53756363 ^ std::hash<T>()(s.value); }
};
template <>
struct std::hash<clavex::ExceptionFailure> {
  std::size_t operator()(const clavex::ExceptionFailure& f) const { return f.hash(); }
};
template <>
struct std::hash<clavex::MismatchedArguments> {
  std::size_t operator()(const clavex::MismatchedArguments& f) const { return f.hash(); }
};
template <>
struct std::hash<clavex::InvalidArguments> {
  std::size_t operator()(const clavex::InvalidArguments& f) const { return f.hash(); }
};
template <>
struct std::hash<clavex::ParamFailed> {
  std::size_t operator()(const clavex::ParamFailed& e) const { return e.hash(); }
};
template <>
struct std::hash<clavex::ParamException> {
  std::size_t operator()(const clavex::ParamException& e) const { return e.hash(); }
};
template <>
struct std::hash<clavex::DefaultFailed> {
  std::size_t operator()(const clavex::DefaultFailed& e) const { return e.hash(); }
};
