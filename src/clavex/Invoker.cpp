/*
 * Turns grouped tokens into one std::any per signature, in declaration order. readFields picks a
 * path by reader kind, and a reader's or default's error comes back as a ParamResult rather than a
 * throw, so one bad argument does not hide the next. Defaults are evaluated only for simple
 * signatures that got no tokens and whose reader refuses an empty list. A missing reader or value
 * raises StateError, which no step here catches.
 */
#include "clavex/Invoker.hpp"

#include "clavex/FieldValues.hpp"
#include "platform/Errors.hpp"

namespace clavex {

namespace {

// A read outcome as a ParamResult: a raised error, an error text, or the value.
ParamResult<> fromRead(std::variant<ParamError, ReadResult> outcome, const ArgSig& sig,
                       const std::vector<std::string>& tokens) {
  if (outcome.index() == 0) return ParamResult<>::failure(std::get<0>(std::move(outcome)));
  ReadResult read = std::get<1>(std::move(outcome));
  // A reader that returned an error text did not throw, so it becomes ParamFailed here, while a
  // throw has already become the ParamError above.
  if (isLeft(read)) return ParamResult<>::failure(ParamFailed{sig, tokens, std::get<0>(std::move(read))});
  return ParamResult<>::success(std::get<1>(std::move(read)));
}

}  // namespace

Result<std::vector<std::any>> Invoker::readFields(const std::any& base, const MainDataBase& mainData,
                                                  const GroupingMap& kvs, const std::vector<std::string>& extras) {
  std::vector<ParamResult<>> outcomes;
  outcomes.reserve(mainData.argSigs0().size());
  for (const ArgSig& sig : mainData.argSigs0()) {
    if (sig.flagReader()) {
      // An absent flag is a valid false, so this path reports no error and consults no default.
      outcomes.push_back(ParamResult<>::success(Flag{kvs.contains(sig)}));
    } else if (const auto* simple = sig.simpleReader()) {
      outcomes.push_back(makeReadCall(kvs, base, sig, *simple));
    } else if (const auto* leftover = sig.leftoverReader()) {
      outcomes.push_back(makeReadVarargsCall(sig, extras, *leftover));
    } else {
      throw platform::StateError("argument signature without a reader");
    }
  }
  // All signatures have been tried by now: if the first and third of three fail, both errors are
  // reported, the first one first.
  std::vector<ParamError> errors;
  for (const ParamResult<>& r : outcomes) {
    if (!r.isSuccess()) errors.insert(errors.end(), r.errors().begin(), r.errors().end());
  }
  if (!errors.empty()) return InvalidArguments{std::move(errors)};
  std::vector<std::any> values;
  values.reserve(outcomes.size());
  // Past the check above every outcome is a success, so index 0 holds.
  for (ParamResult<>& r : outcomes) values.push_back(std::get<0>(std::move(r.outcome)).value);
  return Success<std::vector<std::any>>{std::move(values)};
}

ParamResult<> Invoker::makeReadCall(const GroupingMap& kvs, const std::any& base, const ArgSig& sig,
                                    const TokensReader::Simple& reader) {
  static const std::vector<std::string> kNoTokens;
  const std::vector<std::string>* tokens = kvs.find(sig);
  // The empty list stands in for absence, so such a reader wins over any default the signature
  // has.
  if (!tokens && reader.allowEmpty()) tokens = &kNoTokens;
  if (!tokens) {
    ParamResult<std::optional<std::any>> def = prioritizedDefault(base, sig);
    // The two ParamResult types have different Failure types, so the errors are carried over by
    // hand.
    if (!def.isSuccess()) return ParamResult<>{ParamResult<>::Failure{def.errors()}};
    // Grouping reports such a signature as missing, so this is never met after a successful grouping.
    if (!def.value()) {
      throw platform::StateError("no value and no default for argument " + sig.unMappedName().value_or("?"));
    }
    return ParamResult<>::success(*def.value());
  }
  return fromRead(
      tryEither([&] { return reader.read(*tokens); },
                [&](std::exception_ptr e) { return ParamException{sig, *tokens, std::move(e)}; }),
      sig, *tokens);
}

ParamResult<> Invoker::makeReadVarargsCall(const ArgSig& sig, const std::vector<std::string>& extras,
                                           const TokensReader::Leftover& reader) {
  return fromRead(tryEither([&] { return reader.read(extras); },
                            [&](std::exception_ptr e) { return ParamException{sig, extras, std::move(e)}; }),
                  sig, extras);
}

ParamResult<std::optional<std::any>> Invoker::prioritizedDefault(const std::any& base, const ArgSig& sig) {
  using R = ParamResult<std::optional<std::any>>;
  auto outcome = tryEither(
      [&]() -> std::optional<std::any> {
        // The outer result tells whether the default function threw, the inner optional whether
        // there was one.
        if (!sig.default_) return std::nullopt;
        return (*sig.default_)(base);
      },
      [&](std::exception_ptr e) { return DefaultFailed{sig, std::move(e)}; });
  if (outcome.index() == 0) return R::failure(std::get<0>(std::move(outcome)));
  return R::success(std::get<1>(std::move(outcome)));
}

}  // namespace clavex
