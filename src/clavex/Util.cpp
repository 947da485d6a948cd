/*
 * Rewrites names and quotes text in one pass each, deciding unit by unit or code point by code
 * point. Name mapping carries only the kind of the previous unit from step to step, while quoting
 * needs no state beyond its read position.
 */
#include "clavex/Util.hpp"

#include <cstdio>

#include "clavex/CharClass.hpp"
#include "platform/Utf16.hpp"

namespace clavex {

namespace {

enum class Previous { Lower, Upper, Digit, Other };

void appendUnitEscape(std::string& out, char16_t unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
  out += buf;
}

}  // namespace

std::optional<std::string> Util::baseNameMapper(std::string_view name, char16_t separator) {
  std::u16string out;
  Previous state = Previous::Other;
  platform::utf16::forEachUnit(name, [&](char16_t c) {
    if (decimalDigitValue(c) >= 0) {
      if (state == Previous::Lower || state == Previous::Upper) out += separator;
      out += c;
      state = Previous::Digit;
    } else if (isUpperUnit(c)) {
      // A capital after a capital gets no separator, so a run stays one word; "a1B2" with '-'
      // becomes "a-1-b-2".
      if (state == Previous::Lower || state == Previous::Digit) out += separator;
      out += toLowerUnit(c);
      state = Previous::Upper;
    } else if (isLowerUnit(c)) {
      out += c;
      state = Previous::Lower;
    } else {
      out += c;
      // Other characters reset the state, so "a_B" gives "a_b" without an added separator.
      state = Previous::Other;
    }
  });
  return platform::utf16::toUtf8(out);
}

std::optional<std::string> Util::kebabCaseNameMapper(const std::string& name) { return baseNameMapper(name, u'-'); }

std::optional<std::string> Util::nullNameMapper(const std::string&) { return std::nullopt; }

GroupingMap Util::appendMap(GroupingMap map, const ArgSig& sig, std::string text) {
  map.append(sig, std::move(text));
  return map;
}

std::string Util::literalize(std::string_view text, bool unicode) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    // decodeAt moves i past the code point it returns; nothing else advances the loop.
    const char32_t cp = platform::utf16::decodeAt(text, i);
    switch (cp) {
      // Here continue resumes the while loop, skipping the numeric checks below.
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\b': out += "\\b"; continue;
      case U'\f': out += "\\f"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      default: break;
    }
    if (cp < 0x20) {
      appendUnitEscape(out, static_cast<char16_t>(cp));
    } else if (cp >= 0x7F && unicode) {
      if (cp >= 0x10000) {
        appendUnitEscape(out, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        appendUnitEscape(out, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      } else {
        appendUnitEscape(out, static_cast<char16_t>(cp));
      }
    } else {
      platform::utf16::appendUtf8(out, cp);
    }
  }
  out += '"';
  return out;
}

}  // namespace clavex
