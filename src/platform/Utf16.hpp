#pragma once
// UTF-8 texts seen as UTF-16 code units, for the rules that count, compare or escape code units.
// Invalid UTF-8 bytes read as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf16 {

// The UTF-16 code units of a UTF-8 text.
std::u16string fromUtf8(std::string_view text);

// The UTF-8 text of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view units);

// The number of UTF-16 code units of a UTF-8 text.
std::size_t length(std::string_view text);

// Compares two texts code unit by code unit, as UTF-16 strings compare: negative, zero or positive.
int compare(std::string_view a, std::string_view b);

// The text with every invalid byte sequence replaced by U+FFFD.
std::string sanitize(std::string_view text);

// Calls fn(char16_t) for each code unit of the text, in order.
template <typename Fn>
void forEachUnit(std::string_view text, Fn&& fn);

// Decodes one code point at text[i], advancing i; gives U+FFFD for an invalid sequence.
char32_t decodeAt(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

template <typename Fn>
void forEachUnit(std::string_view text, Fn&& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = decodeAt(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      fn(static_cast<char16_t>(0xD800 + (cp >> 10)));
      fn(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      fn(static_cast<char16_t>(cp));
    }
  }
}

}  // namespace platform::utf16
