#pragma once
// Value types of the catalogue that C++ has no standard form of: UUIDs, integers and decimals of any size,
// symbols and time spans. Each has a canonical text, which is its JSON form.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vestrel::implicits {

// A 128-bit UUID; its text is the 8-4-4-4-12 lower-case hexadecimal form.
struct Uuid {
  std::uint64_t mostSignificant = 0;
  std::uint64_t leastSignificant = 0;

  // Parses the 8-4-4-4-12 form (either case); anything else fails with std::invalid_argument.
  static Uuid fromString(std::string_view text);
  std::string toString() const;
  auto operator<=>(const Uuid&) const = default;
};

// An integer of any size, kept as its canonical decimal text (no leading zeros, no "-0").
class BigInt {
 public:
  // Parses an optional "-" and decimal digits; anything else fails with std::invalid_argument.
  static BigInt fromString(std::string_view text);
  const std::string& toString() const { return text_; }
  bool operator==(const BigInt&) const = default;

 private:
  std::string text_;
};

// A decimal of any size and precision, kept as its text: an optional "-", digits with an optional fraction,
// and an optional exponent ("1.50", "-2E+3"). Equal when the texts are equal.
class BigDecimal {
 public:
  static BigDecimal fromString(std::string_view text);
  const std::string& toString() const { return text_; }
  bool operator==(const BigDecimal&) const = default;

 private:
  std::string text_;
};

// An interned name.
struct Symbol {
  std::string name;
  const std::string& toString() const { return name; }
  bool operator==(const Symbol&) const = default;
};

// A time span: a finite number of nanoseconds, or one of the infinite spans. Texts: the nanoseconds in
// decimal followed by "ns", "inf", "-inf" and "undefined".
class Duration {
 public:
  enum class Kind { Finite, Inf, MinusInf, Undefined };

  static Duration ofNanos(std::int64_t nanos) { return Duration(Kind::Finite, nanos); }
  static Duration inf() { return Duration(Kind::Inf, 0); }
  static Duration minusInf() { return Duration(Kind::MinusInf, 0); }
  static Duration undefined() { return Duration(Kind::Undefined, 0); }
  static Duration fromString(std::string_view text);

  Kind kind() const { return kind_; }
  std::int64_t nanos() const { return nanos_; }
  std::string toString() const;
  bool operator==(const Duration&) const = default;

 private:
  Duration(Kind kind, std::int64_t nanos) : kind_(kind), nanos_(nanos) {}
  Kind kind_;
  std::int64_t nanos_;
};

}  // namespace vestrel::implicits
