/*
 * Parses and prints the text forms of UUIDs, big integers, decimals and durations. The parsers
 * accept a text only as a whole and report anything else through invalid(), whose
 * std::invalid_argument SimpleStringReader turns into an Abort. Big integers are normalised while
 * parsing, whereas decimals keep their text as given.
 */
#include "vestrel/implicits/StandardTypes.hpp"

#include <charconv>
#include <stdexcept>

namespace vestrel::implicits {
namespace {

// An empty text counts as no digits, which is what makes a lone "-" or an exponent without digits
// fail in the callers.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Being noreturn lets Duration::fromString end with this call and no return statement.
[[noreturn]] void invalid(const char* what, std::string_view text) {
  throw std::invalid_argument(std::string("not a ") + what + ": " + std::string(text));
}

}  // namespace

Uuid Uuid::fromString(std::string_view text) {
  // A length of 36 less the four dashes leaves exactly 32 hexadecimal digits, so the count needs
  // no check after the loop.
  if (text.size() != 36) invalid("UUID", text);
  Uuid u;
  int nibbles = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') invalid("UUID", text);
      continue;
    }
    const int v = hexValue(text[i]);
    if (v < 0) invalid("UUID", text);
    // The first 16 digits fill the upper half and the rest the lower one. Each digit shifts the
    // earlier ones up by four bits: "1" then "b" gives 0x1, then 0x1b.
    auto& half = nibbles < 16 ? u.mostSignificant : u.leastSignificant;
    half = (half << 4) | static_cast<std::uint64_t>(v);
    ++nibbles;
  }
  return u;
}

std::string Uuid::toString() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 32; ++i) {
    // These positions count hexadecimal digits without dashes, so they differ from the text
    // positions 8, 13, 18 and 23 used in parsing.
    if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
    const std::uint64_t half = i < 16 ? mostSignificant : leastSignificant;
    // The highest digit comes first: the shift runs from 60 down to 0 within each half.
    text += kHex[(half >> (60 - 4 * (i % 16))) & 0xF];
  }
  return text;
}

BigInt BigInt::fromString(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = text.substr(negative ? 1 : 0);
  if (!allDigits(digits)) invalid("integer", text);
  const auto first = digits.find_first_not_of('0');
  std::string canonical;
  // No digit other than zero was found, so the sign is dropped: "-000" becomes "0", while "-007"
  // becomes "-7". This lets equality of texts stand for equality of numbers.
  if (first == std::string_view::npos) {
    canonical.push_back('0');
  } else {
    if (negative) canonical.push_back('-');
    canonical.append(digits.substr(first));
  }
  BigInt b;
  b.text_ = std::move(canonical);
  return b;
}

// Splits the text without converting it. "-2.5E+3" loses its sign, then divides into mantissa
// "2.5", with parts "2" and "5", and exponent "+3".
BigDecimal BigDecimal::fromString(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) rest.remove_prefix(1);
  const auto exp = rest.find_first_of("eE");
  std::string_view mantissa = rest.substr(0, exp);
  const auto point = mantissa.find('.');
  std::string_view intPart = mantissa.substr(0, point);
  std::string_view fracPart = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  // With a point, either side may be empty but not both: "5." and ".5" pass, "." does not.
  const bool mantissaOk = point == std::string_view::npos ? allDigits(intPart)
                                                          : (allDigits(intPart) || intPart.empty()) &&
                                                                (allDigits(fracPart) || fracPart.empty()) &&
                                                                !(intPart.empty() && fracPart.empty());
  bool exponentOk = true;
  if (exp != std::string_view::npos) {
    std::string_view e = rest.substr(exp + 1);
    if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
    exponentOk = allDigits(e);
  }
  if (!mantissaOk || !exponentOk) invalid("decimal", text);
  BigDecimal d;
  d.text_ = std::string(text);
  return d;
}

Duration Duration::fromString(std::string_view text) {
  if (text == "inf") return inf();
  if (text == "-inf") return minusInf();
  if (text == "undefined") return undefined();
  // The length test makes sure that something precedes the unit, so "ns" alone is refused. Values
  // outside 64 bits also fall through to invalid().
  if (text.size() > 2 && text.substr(text.size() - 2) == "ns") {
    std::string_view number = text.substr(0, text.size() - 2);
    std::int64_t nanos = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), nanos);
    if (ec == std::errc() && end == number.data() + number.size()) return ofNanos(nanos);
  }
  invalid("duration", text);
}

std::string Duration::toString() const {
  switch (kind_) {
    case Kind::Inf: return "inf";
    case Kind::MinusInf: return "-inf";
    case Kind::Undefined: return "undefined";
    case Kind::Finite: break;
  }
  return std::to_string(nanos_) + "ns";
}

}  // namespace vestrel::implicits
