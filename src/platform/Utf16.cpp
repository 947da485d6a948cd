/*
 * Converts between UTF-8 and UTF-16 by way of code points. decodeAt() reads one code point and
 * moves the index past it; fromUtf8() and length() use it through forEachUnit(), sanitize()
 * directly. Malformed input becomes U+FFFD, so a conversion carries on to the end of the text.
 */
#include "platform/Utf16.hpp"

namespace platform::utf16 {

// Needs i below text.size(), and advances it by at least one byte, which is what ends the callers'
// loops.
char32_t decodeAt(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  std::size_t k = i + 1;
  // For E2 82 41 this stops at 41: one U+FFFD, and the "A" is left for the next call.
  for (int n = 1; n < len; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;  // the bytes read so far form one invalid sequence
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // Refuses overlong forms (C0 80 gives 0, below the minimum 0x80), values past the end of Unicode
  // and encoded surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Does not check cp, so surrogates must be replaced before the call.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  forEachUnit(text, [&](char16_t u) { out += u; });
  return out;
}

std::string toUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      appendUtf8(out, cp);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::size_t length(std::string_view text) {
  std::size_t n = 0;
  forEachUnit(text, [&](char16_t) { ++n; });
  return n;
}

// Comparing bytes would order differently: U+1F600 starts with unit D83D and sorts before U+FFFD,
// though its first byte F0 is above EF.
int compare(std::string_view a, std::string_view b) {
  const std::u16string ua = fromUtf8(a);
  const std::u16string ub = fromUtf8(b);
  return ua.compare(ub);
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) appendUtf8(out, decodeAt(text, i));
  return out;
}

}  // namespace platform::utf16
