#pragma once
// The quoting of cache-file lines: a double quote, every UTF-16 code unit escaped in the way of a Java
// string literal, a double quote. With the unicode flag on the result is pure ASCII.

#include <string>
#include <string_view>

namespace zarn::launcher {

struct Escaping {
  // The quoted literal of a text.
  static std::string literalize(std::string_view text, bool unicode);
  // Appends the escaped form of one code unit.
  static void escapeChar(char16_t unit, std::u16string& out, bool unicode);
  // The text of a quoted literal; fails with std::invalid_argument on a malformed one.
  static std::string unliteralize(std::string_view literal);
};

}  // namespace zarn::launcher
