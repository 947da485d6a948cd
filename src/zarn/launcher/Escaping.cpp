#include "zarn/launcher/Escaping.hpp"

#include <stdexcept>

#include "platform/Utf16.hpp"

namespace zarn::launcher {

namespace {

// The bytes must be ASCII: where char is signed, a byte from 0x80 up would be sign-extended, 0x80
// becoming 0xFF80.
void appendAscii(std::u16string& out, std::string_view ascii) {
  for (char c : ascii) out += static_cast<char16_t>(c);
}

void appendUnicodeEscape(std::u16string& out, char16_t unit) {
  static const char* hex = "0123456789abcdef";
  appendAscii(out, "\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char16_t>(hex[(unit >> shift) & 15]);
}

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Four characters read as a signed hexadecimal integer ("+" or "-" allowed in front); the code unit is
// its low 16 bits. False when they are not a number.
bool parseUnicodeUnits(std::u16string_view digits, char16_t& unit) {
  std::size_t i = 0;
  bool negative = false;
  // The first unit is read without a size check, so the view must not be empty; unliteralize
  // passes exactly four units. After a sign only three digits are left.
  if (digits[0] == u'+' || digits[0] == u'-') {
    negative = digits[0] == u'-';
    i = 1;
  }
  int value = 0;
  for (; i < digits.size(); ++i) {
    const int d = hexDigit(digits[i]);
    if (d < 0) return false;
    value = value * 16 + d;
  }
  // Negative values wrap: "-001" gives -1, whose low 16 bits are 0xFFFF.
  unit = static_cast<char16_t>(static_cast<unsigned>(negative ? -value : value) & 0xFFFF);
  return true;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string Escaping::literalize(std::string_view text, bool unicode) {
  if (isAscii(text)) {
    // Each byte is one code unit, and every escape is ASCII as well: no detour through UTF-16.
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
      const auto unit = static_cast<char16_t>(c);
      // Printable ASCII skips the temporary string below. 127 does not, as its form depends on the
      // unicode flag.
      if (unit >= 32 && unit < 127 && c != '"' && c != '\\') {
        out += c;
        continue;
      }
      std::u16string escaped;
      escapeChar(unit, escaped, unicode);
      for (char16_t e : escaped) out += static_cast<char>(e);
    }
    out += '"';
    return out;
  }
  std::u16string out;
  out.reserve(text.size() + 2);
  out += u'"';
  platform::utf16::forEachUnit(text, [&](char16_t unit) { escapeChar(unit, out, unicode); });
  out += u'"';
  return platform::utf16::toUtf8(out);
}

void Escaping::escapeChar(char16_t unit, std::u16string& out, bool unicode) {
  switch (unit) {
    case u'\b': appendAscii(out, "\\b"); return;
    case u'\t': appendAscii(out, "\\t"); return;
    case u'\n': appendAscii(out, "\\n"); return;
    case u'\f': appendAscii(out, "\\f"); return;
    case u'\r': appendAscii(out, "\\r"); return;
    case u'"': appendAscii(out, "\\\""); return;
    case u'\\': appendAscii(out, "\\\\"); return;
    default: break;
  }
  if (unit < 32 || (unit >= 127 && unicode)) {
    appendUnicodeEscape(out, unit);
  } else {
    out += unit;
  }
}

std::string Escaping::unliteralize(std::string_view literal) {
  // The common line: ASCII without escapes is the text between the quotes.
  if (literal.size() >= 2 && literal.front() == '"' && literal.back() == '"' && isAscii(literal) &&
      literal.find('\\') == std::string_view::npos) {
    return std::string(literal.substr(1, literal.size() - 2));
  }
  const std::u16string s = platform::utf16::fromUtf8(literal);
  // A lone quote is both front and back, so the size has to be tested too.
  if (s.size() < 2 || s.front() != u'"' || s.back() != u'"') {
    throw std::invalid_argument("Invalid input: not a properly quoted literalized string");
  }
  const std::size_t end = s.size() - 1;  // the closing quote
  std::u16string out;
  out.reserve(end);
  for (std::size_t i = 1; i < end; ++i) {
    const char16_t c = s[i];
    if (c != u'\\') {
      out += c;
      continue;
    }
    // Stops the closing quote from being taken as the escaped character: a quote, a backslash and
    // a quote give end = 2 and fail here at i = 1.
    if (i + 1 >= end) throw std::invalid_argument("Invalid escape at end of string");
    const char16_t selector = s[++i];
    switch (selector) {
      case u'"': out += u'"'; break;
      case u'\\': out += u'\\'; break;
      case u'b': out += u'\b'; break;
      case u'f': out += u'\f'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'u': {
        // i stands on the u and the digits fill i + 1 to i + 4, all of which must lie before the
        // closing quote.
        if (i + 4 >= end) throw std::invalid_argument("Incomplete unicode escape");
        const std::u16string_view digits(s.data() + i + 1, 4);
        char16_t unit = 0;
        if (!parseUnicodeUnits(digits, unit)) {
          throw std::invalid_argument("Invalid unicode escape: \\u" + platform::utf16::toUtf8(digits));
        }
        out += unit;
        // Leaves i on the last digit; the loop's own increment moves past it.
        i += 4;
        break;
      }
      default:
        throw std::invalid_argument("Unknown escape sequence: \\" +
                                    platform::utf16::toUtf8(std::u16string_view(&s[i], 1)));
    }
  }
  // Converted only once complete, because the two halves of a surrogate pair may come from
  // separate escapes.
  return platform::utf16::toUtf8(out);
}

}  // namespace zarn::launcher
