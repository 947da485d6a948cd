/*
 * Splits, escapes and checks texts and makes random names. Escaping and the UTF-8 check walk their
 * input the same way: characterAt decodes one character, and the caller steps on by its length, so
 * both agree on what is malformed. The random generator belongs to its thread, so callers share no
 * state through it.
 */
#include "platform/Text.hpp"

#include <random>

#include "platform/Utf16.hpp"

namespace platform::text {

// The pieces are views into text, whose characters must outlive them. A separator at the end
// leaves start equal to the size, which substr accepts: "a:" gives "a" and "".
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

namespace {

// The bytes of the character at text[i] (at least one), and whether they are a well-formed UTF-8 character.
struct Character {
  std::size_t length;
  char32_t codePoint;
  bool valid;
};

Character characterAt(std::string_view text, std::size_t i) {
  std::size_t next = i;
  const char32_t cp = utf16::decodeAt(text, next);
  // U+FFFD stands for an invalid sequence too: only its own three bytes are the character.
  return {next - i, cp, cp != 0xFFFD || text.substr(i, next - i) == "\xEF\xBF\xBD"};
}

}  // namespace

std::string printable(std::string_view text, bool keepLineFeeds) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Character c = characterAt(text, i);
    const std::string_view bytes = text.substr(i, c.length);
    i += c.length;
    const char32_t cp = c.codePoint;
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    if (c.valid && (!control || (keepLineFeeds && cp == '\n'))) {
      out += bytes;
      continue;
    }
    // A valid C1 control has two bytes, and both are escaped: U+0085 becomes \xC2\x85.
    for (char byte : bytes) {
      const auto b = static_cast<unsigned char>(byte);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::string randomHex(std::size_t digits) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(digits);
  std::uint64_t v = rng();
  for (std::size_t i = 0; i < digits; ++i, v >>= 4) {
    // The first draw serves digits 0 to 14 and each later one the next sixteen, so v is replaced
    // before its 64 bits run out.
    if (i % 16 == 15) v = rng();
    s += hex[v & 15];
  }
  return s;
}

std::size_t validUtf8Prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Character c = characterAt(text, i);
    if (!c.valid) break;
    i += c.length;
  }
  return i;
}

bool isUtf8(std::string_view text) { return validUtf8Prefix(text) == text.size(); }

}  // namespace platform::text
