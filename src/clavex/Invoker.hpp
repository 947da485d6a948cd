#pragma once
// The second half of a parse: group the tokens, read every signature with its reader (or its default), collect
// every error in declaration order, and build the final value with the option set's build function.

#include <any>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "clavex/ArgSig.hpp"
#include "clavex/GroupingMap.hpp"
#include "clavex/MainData.hpp"
#include "clavex/ParamResult.hpp"
#include "clavex/Result.hpp"
#include "clavex/TokenGrouping.hpp"

namespace clavex {

struct Invoker {
  // Grouping first; a grouping failure is the outcome and nothing is read, no default is evaluated and the
  // companion function is not called. Parser: anything with mainData() (a MainData<T>) and companion().
  template <typename Parser>
  static auto construct(const Parser& parser, const std::vector<std::string>& tokens, bool allowPositional,
                        bool allowRepeats, const NameMapper& nameMapper) {
    using T = typename Parser::Value;
    const auto& mainData = parser.mainData();
    bool allowLeftover = false;
    for (const ArgSig& sig : mainData.argSigs0()) allowLeftover = allowLeftover || sig.reader->isLeftover();
    Result<TokenGrouping> grouping = TokenGrouping::groupArgs(tokens, mainData.flattenedArgSigs(), allowPositional,
                                                              allowRepeats, allowLeftover, nameMapper);
    return flatMap(std::move(grouping), [&](TokenGrouping&& grouped) -> Result<T> {
      const std::any companion = parser.companion()();
      return invoke(companion, mainData, grouped);
    });
  }

  // Any error raised here, by a reader, the build function or the library itself, ends as ExceptionFailure.
  template <typename T>
  static Result<T> invoke(const std::any& companion, const MainData<T>& mainData, const TokenGrouping& grouping) {
    try {
      return invoke0(companion, mainData, grouping.grouped, grouping.remaining);
    } catch (...) {
      return ExceptionFailure{std::current_exception()};
    }
  }

  template <typename T>
  static Result<T> invoke0(const std::any& base, const MainData<T>& mainData, const GroupingMap& kvs,
                           const std::vector<std::string>& extras) {
    return flatMap(readFields(base, mainData, kvs, extras), [&](std::vector<std::any>&& values) -> Result<T> {
      return Success<T>{mainData.invokeRaw()(base, values)};
    });
  }

  // Every signature's value in declaration order, or InvalidArguments with every error. Raised errors that no
  // guarded step catches pass through (invoke turns them into ExceptionFailure).
  static Result<std::vector<std::any>> readFields(const std::any& base, const MainDataBase& mainData,
                                                  const GroupingMap& kvs, const std::vector<std::string>& extras);

  // A simple signature: its tokens, or the empty list when its reader allows that, else its default.
  static ParamResult<> makeReadCall(const GroupingMap& kvs, const std::any& base, const ArgSig& sig,
                                    const TokensReader::Simple& reader);
  // The leftover signature, read from the left-over tokens (possibly none); its default is never used.
  static ParamResult<> makeReadVarargsCall(const ArgSig& sig, const std::vector<std::string>& extras,
                                           const TokensReader::Leftover& reader);
  // The value of the signature's default function, nothing when it has none, or DefaultFailed.
  static ParamResult<std::optional<std::any>> prioritizedDefault(const std::any& base, const ArgSig& sig);

  // The computation's value on the right, or, for an error of any type that it raises, the error function's
  // ParamError for it on the left.
  template <typename F, typename E>
  static auto tryEither(F&& computation, E&& errorFn) -> std::variant<ParamError, decltype(computation())> {
    using V = std::variant<ParamError, decltype(computation())>;
    try {
      return V(std::in_place_index<1>, computation());
    } catch (...) {
      return V(std::in_place_index<0>, ParamError(errorFn(std::current_exception())));
    }
  }
};

}  // namespace clavex
