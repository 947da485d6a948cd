/*
 * Wraps a variant whose alternative says whether reading worked, so errors travel as values and
 * can be gathered across signatures instead of stopping at the first. Callers test isSuccess
 * before they take value or errors.
 */
#pragma once
// The outcome of reading one signature: its value, or its errors (the invocation stage always puts exactly one).

#include <any>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "clavex/Result.hpp"

namespace clavex {

template <typename V = std::any>
struct ParamResult {
  struct Success {
    static constexpr std::string_view kindName = "Success";
    V value;
    // std::any has no operator==, so ParamResult<> with its default V cannot be compared.
    bool operator==(const Success&) const = default;
    std::string toString() const { return recordText(kindName, value); }
  };
  struct Failure {
    static constexpr std::string_view kindName = "Failure";
    std::vector<ParamError> errors;
    bool operator==(const Failure&) const = default;
    std::string toString() const {
      std::string list = "[";
      // The qualifier is needed because the member toString hides the namespace function. Two
      // errors a and b give Failure([a,b]).
      for (std::size_t i = 0; i < errors.size(); ++i) list += (i ? "," : "") + clavex::toString(errors[i]);
      return std::string(kindName) + "(" + list + "])";
    }
  };

  std::variant<Success, Failure> outcome;

  static ParamResult success(V value) { return {Success{std::move(value)}}; }
  static ParamResult failure(ParamError error) { return {Failure{{std::move(error)}}}; }

  bool isSuccess() const { return outcome.index() == 0; }
  // Throws std::bad_variant_access on a failure, as errors does on a success.
  const V& value() const { return std::get<0>(outcome).value; }
  const std::vector<ParamError>& errors() const { return std::get<1>(outcome).errors; }

  // A success holds f of its value; a failure stays as it is.
  template <typename F>
  auto map(F&& f) const -> ParamResult<std::invoke_result_t<F, const V&>> {
    using R = ParamResult<std::invoke_result_t<F, const V&>>;
    if (isSuccess()) return R::success(std::forward<F>(f)(value()));
    // Failure is a separate type for each V, so the errors are copied into the new one, and f is
    // not called.
    return R{typename R::Failure{errors()}};
  }

  bool operator==(const ParamResult&) const = default;
  std::string toString() const {
    return std::visit([](const auto& kind) { return kind.toString(); }, outcome);
  }
};

}  // namespace clavex
