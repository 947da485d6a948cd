/*
 * Implements the text forms, indexed element access and hashes of the failure records. The variant
 * functions use std::visit to hand over to the record held, and the container records combine the
 * hashes of their parts in order. Hashes draw on the fields that equality compares, so a field
 * added to a record needs a place in element, arity and toString too.
 */
#include "clavex/Result.hpp"

#include <functional>

namespace clavex {

namespace {

// Order counts, since the running value is multiplied before each text is added; an empty list
// gives 17.
std::size_t hashTexts(const std::vector<std::string>& texts) {
  std::size_t h = 17;
  for (const std::string& t : texts) h = h * 31 + std::hash<std::string>()(t);
  return h;
}

// Error objects compare by identity: the address of the object that the pointer holds.
std::size_t hashError(const std::exception_ptr& e) {
  if (!e) return 0;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& held) {
    // Caught by reference, because a by-value catch would give the address of a local copy.
    // Objects of other types all hash to 1 below, and equality still tells them apart.
    return std::hash<const void*>()(&held);
  } catch (...) {
    return 1;
  }
}

}  // namespace

// The std::any holds a copy with the field's exact type, which a caller must name in
// std::any_cast.
std::any ParamFailed::element(std::size_t i) const {
  switch (i) {
    case 0: return sig;
    case 1: return tokens;
    case 2: return errMsg;
    default: result_detail::badIndex(i);
  }
}

std::size_t ParamFailed::hash() const {
  return (sig.hash() * 31 + hashTexts(tokens)) * 31 + std::hash<std::string>()(errMsg);
}

std::any ParamException::element(std::size_t i) const {
  switch (i) {
    case 0: return sig;
    case 1: return tokens;
    case 2: return error;
    default: result_detail::badIndex(i);
  }
}

// The added 1, like the 2 in DefaultFailed, offsets this kind's hash, as hashValue does not mix in
// the variant index.
std::size_t ParamException::hash() const { return (sig.hash() * 31 + hashTexts(tokens)) * 31 + hashError(error) + 1; }

std::any DefaultFailed::element(std::size_t i) const {
  switch (i) {
    case 0: return sig;
    case 1: return error;
    default: result_detail::badIndex(i);
  }
}

std::size_t DefaultFailed::hash() const { return sig.hash() * 31 + hashError(error) + 2; }

std::string toString(const ParamError& e) {
  return std::visit([](const auto& kind) { return kind.toString(); }, e);
}

std::size_t hashValue(const ParamError& e) {
  return std::visit([](const auto& kind) { return kind.hash(); }, e);
}

std::any ExceptionFailure::element(std::size_t i) const {
  if (i != 0) result_detail::badIndex(i);
  return error;
}

std::size_t ExceptionFailure::hash() const { return hashError(error) ^ 0x457863; }

std::string MismatchedArguments::toString() const {
  return recordText(kindName, missing, unknown, duplicate, incomplete);
}

std::any MismatchedArguments::element(std::size_t i) const {
  switch (i) {
    case 0: return missing;
    case 1: return unknown;
    case 2: return duplicate;
    case 3: return incomplete;
    default: result_detail::badIndex(i);
  }
}

std::size_t MismatchedArguments::hash() const {
  std::size_t h = 0x4d69;
  for (const ArgSig& s : missing) h = h * 31 + s.hash();
  h = h * 31 + hashTexts(unknown);
  for (const auto& [sig, tokens] : duplicate) h = (h * 31 + sig.hash()) * 31 + hashTexts(tokens);
  // An absent signature counts as 1.
  return h * 31 + (incomplete ? incomplete->hash() : 1);
}

std::string InvalidArguments::toString() const {
  std::string list = "[";
  // The qualified name is needed because the member toString hides the free function here.
  for (std::size_t i = 0; i < errors.size(); ++i) list += (i ? "," : "") + clavex::toString(errors[i]);
  return std::string(kindName) + "(" + list + "])";
}

std::any InvalidArguments::element(std::size_t i) const {
  if (i != 0) result_detail::badIndex(i);
  return errors;
}

std::size_t InvalidArguments::hash() const {
  std::size_t h = 0x496e;
  for (const ParamError& e : errors) h = h * 31 + hashValue(e);
  return h;
}

std::string toString(const Failure& f) {
  return std::visit([](const auto& kind) { return kind.toString(); }, f);
}

}  // namespace clavex
