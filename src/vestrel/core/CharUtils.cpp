#include "vestrel/core/CharUtils.hpp"

#include <string>

#include "platform/Utf16.hpp"

namespace vestrel::core::CharUtils {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendCodePoint(CharBuilder& sb, char32_t cp) {
  std::string utf8;
  platform::utf16::appendUtf8(utf8, cp);
  sb.appendAll(utf8.data(), utf8.size());
}

}  // namespace

void escapeSingleChar(CharBuilder& sb, unsigned char c) {
  sb.ensureLength(6);
  sb.appendUnsafe('\\');
  switch (c) {
    case '"': sb.appendUnsafe('"'); return;
    case '\\': sb.appendUnsafe('\\'); return;
    case '\b': sb.appendUnsafe('b'); return;
    case '\f': sb.appendUnsafe('f'); return;
    case '\n': sb.appendUnsafe('n'); return;
    case '\r': sb.appendUnsafe('r'); return;
    case '\t': sb.appendUnsafe('t'); return;
    default:
      sb.appendUnsafe('u');
      sb.appendUnsafe('0');
      sb.appendUnsafe('0');
      sb.appendUnsafe(kHex[(c >> 4) & 0xF]);
      sb.appendUnsafe(kHex[c & 0xF]);
  }
}

void escapeSingleCharUnicodeEscape(CharBuilder& sb, char16_t unit) {
  sb.ensureLength(6);
  sb.appendUnsafe('\\');
  sb.appendUnsafe('u');
  sb.appendUnsafe(kHex[(unit >> 12) & 0xF]);
  sb.appendUnsafe(kHex[(unit >> 8) & 0xF]);
  sb.appendUnsafe(kHex[(unit >> 4) & 0xF]);
  sb.appendUnsafe(kHex[unit & 0xF]);
}

std::size_t appendEscapedChar(CharBuilder& sb, std::string_view text, std::size_t i) {
  char32_t cp = platform::utf16::decodeAt(text, i);
  if (cp >= 0x10000) {
    cp -= 0x10000;
    escapeSingleCharUnicodeEscape(sb, static_cast<char16_t>(0xD800 + (cp >> 10)));
    escapeSingleCharUnicodeEscape(sb, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    escapeSingleCharUnicodeEscape(sb, static_cast<char16_t>(cp));
  }
  return i;
}

std::size_t appendSimpleStringSection(CharBuilder& sb, std::string_view text, std::size_t i) {
  sb.ensureLength(text.size() - i);
  std::size_t start = i;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (needsEscape(c)) break;
      ++i;
      continue;
    }
    std::size_t next = i;
    const char32_t cp = platform::utf16::decodeAt(text, next);
    // A decoded U+FFFD has two causes: the text really contains that character, which is copied
    // like any other, or the bytes are malformed. Comparing the source bytes tells them apart.
    if (cp == 0xFFFD && text.substr(i, next - i) != kReplacement) {
      // An invalid sequence: copy what came before it, then the replacement character.
      sb.appendAll(text.data() + start, i - start);
      appendCodePoint(sb, 0xFFFD);
      start = next;
    }
    i = next;
  }
  sb.appendAll(text.data() + start, i - start);
  return i;
}

std::size_t appendSimpleStringSectionNoUnicode(CharBuilder& sb, std::string_view text, std::size_t i) {
  const std::size_t start = i;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || needsEscape(c)) break;
    ++i;
  }
  sb.appendAll(text.data() + start, i - start);
  return i;
}

}  // namespace vestrel::core::CharUtils
