#include "platform/Text.hpp"

#include <random>

#include "platform/Utf16.hpp"

namespace platform::text {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string randomHex(std::size_t digits) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(digits);
  std::uint64_t v = rng();
  for (std::size_t i = 0; i < digits; ++i, v >>= 4) {
    if (i % 16 == 15) v = rng();
    s += hex[v & 15];
  }
  return s;
}

namespace {

// The length of the UTF-8 character at text[i], or 0 when the bytes there are not one.
std::size_t utf8CharacterAt(std::string_view text, std::size_t i) {
  std::size_t next = i;
  const char32_t cp = utf16::decodeAt(text, next);
  // U+FFFD stands for an invalid sequence too: only its own three bytes are the character.
  if (cp == 0xFFFD && text.substr(i, next - i) != "\xEF\xBF\xBD") return 0;
  return next - i;
}

}  // namespace

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8CharacterAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string escapeForDisplay(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](std::string_view bytes) {
    for (char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\\') {
        out += "\\\\";
      } else if (c < 0x20 || c == 0x7F) {
        escape(text.substr(i, 1));
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    std::size_t n = utf8CharacterAt(text, i);
    const bool c1Control = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (n == 0) {
      n = 1;  // one byte at a time, so that the next valid character is shown as it is
      escape(text.substr(i, 1));
    } else if (c1Control) {
      escape(text.substr(i, n));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace platform::text
