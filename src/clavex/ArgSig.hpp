#pragma once
// The data model of one option-set field: its declaration record (`arg`) and the argument signature (ArgSig)
// built from it, which every stage of a parse works on.

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "clavex/TokensReader.hpp"

namespace clavex {

// From a declared name to an option name, or nothing (see Util for the mappers of the library).
using NameMapper = std::function<std::optional<std::string>(const std::string&)>;

// The declaration record of one field.
struct arg {
  std::optional<std::string> name = std::nullopt;  // explicit option name; absent: the field's own name is used
  std::optional<std::string> doc = std::nullopt;   // help text
  char16_t short_ = 0;              // one-character alias; 0 means none
  bool noDefaultName = false;       // the field's own name is not an option name
  bool positional = false;          // the field may also be given as a plain token by its position
  bool hidden = false;              // the field is left out of the rendered signature list

  bool operator==(const arg&) const = default;
};

// A field's default: receives the companion object and returns the field's value, which must be of the type
// that the field's reader yields. Shared, because signatures compare their defaults by identity.
using DefaultFunction = std::function<std::any(const std::any& companion)>;
using DefaultPtr = std::shared_ptr<const DefaultFunction>;

// Wraps a callable (companion -> value) as a default function.
template <typename F>
DefaultPtr makeDefault(F f) {
  return std::make_shared<const DefaultFunction>(
      [f = std::move(f)](const std::any& companion) -> std::any { return std::any(f(companion)); });
}

// A signature's reader: always a terminal one (flag, simple or leftover). Compared by identity.
using ReaderPtr = std::shared_ptr<const TokensReader::Terminal>;

class ArgSig;
using FlatArgSigs = std::vector<std::pair<ArgSig, ReaderPtr>>;

class ArgSig {
 public:
  std::optional<std::string> defaultName;  // the field's own name, when it serves as an option name
  std::optional<std::string> argName;      // the explicit name of the `arg` record
  std::optional<char16_t> shortName;       // one-character alias
  std::optional<std::string> doc;
  DefaultPtr default_;  // absent (null) when the field has no default
  ReaderPtr reader;
  bool positional = false;
  bool hidden = false;

  // Builds a field's signature; name lengths count UTF-16 code units.
  static ArgSig create(std::string_view fieldName, const arg& decl, DefaultPtr defaultFn, ReaderPtr reader);

  // The pairs (signature, terminal reader) that the signature stands for: always the one pair.
  static FlatArgSigs flatten(const ArgSig& sig);

  // The parts that equality and hashing look at; the default and the reader by identity.
  using Parts = std::tuple<std::optional<std::string>, std::optional<char16_t>, std::optional<std::string>,
                           const DefaultFunction*, const TokensReader::Terminal*, bool, bool>;
  static Parts unapply(const ArgSig& sig);

  // argName when present, else defaultName.
  std::optional<std::string> unMappedName() const;
  // Absent with an explicit name; else the mapper applied to defaultName.
  std::optional<std::string> mappedName(const NameMapper& nameMapper) const;
  // argName, else mappedName, else defaultName.
  std::optional<std::string> longName(const NameMapper& nameMapper) const;

  // The reader seen as its kind; null when it is of another kind.
  const TokensReader::Flag* flagReader() const;
  const TokensReader::Simple* simpleReader() const;
  const TokensReader::Leftover* leftoverReader() const;

  bool operator==(const ArgSig& other) const;
  std::size_t hash() const;
  // The default object description: the type name and the hash.
  std::string toString() const;
};

}  // namespace clavex

template <>
struct std::hash<clavex::ArgSig> {
  std::size_t operator()(const clavex::ArgSig& s) const { return s.hash(); }
};
