#pragma once
// Small text and collection operations of the library: mapping declared camelCase names to option names, adding
// a token to a grouping, and quoting tokens for error texts. Character-wise rules work on UTF-16 code units.

#include <optional>
#include <string>
#include <string_view>

#include "clavex/ArgSig.hpp"
#include "clavex/GroupingMap.hpp"

namespace clavex {

struct Util {
  // Lower-cases capitals and puts the separator before a capital that follows a lower-case letter or a digit,
  // and before a digit that follows a letter: noDaemon -> no-daemon, watch2 -> watch-2, a1b -> a-1b,
  // JSONValue -> jsonvalue. Always present.
  static std::optional<std::string> baseNameMapper(std::string_view name, char16_t separator);
  // baseNameMapper with "-"; the default name mapper of the parser.
  static std::optional<std::string> kebabCaseNameMapper(const std::string& name);
  // Maps every name to nothing: a signature's long name is then its explicit or declared name as written.
  static std::optional<std::string> nullNameMapper(const std::string& name);

  // A new grouping with the text added at the end of the signature's list (a new list when it had none).
  // Pass the map by std::move to reuse its storage.
  static GroupingMap appendMap(GroupingMap map, const ArgSig& sig, std::string text);

  // The text in double quotes, with quotes, backslashes and control characters escaped; with unicode also
  // every code unit from U+007F on as \uXXXX.
  static std::string literalize(std::string_view text, bool unicode);
};

}  // namespace clavex
