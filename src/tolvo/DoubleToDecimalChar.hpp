#pragma once
// The shortest decimal text of a double, written straight into a caller's character array.
//
// Of the decimals that round to the double (round to nearest, ties to even), those with the fewest digits p
// are the candidates (those with one or two digits when p is 1); the result is the candidate closest to the
// double, the one with the even significand on a tie. So the smallest subnormal gives 4.9E-324.
// Layout: plain for 10^-3 <= |d| < 10^7 (0.001, 100.5, 1234567.0), otherwise one digit, ".", at least one
// more digit and "E" with the exponent (1.0E7, 1.0E-4). At most 24 characters.
//
// No allocation, no division instruction: divisions by powers of ten are multiplications with shifts.

#include <cstdint>

namespace tolvo {

class DoubleToDecimalChar {
 public:
  // Result kinds of toDecimal.
  static constexpr int kNonZero = 0;       // characters written
  static constexpr int kPlusZero = 1;      // nothing written
  static constexpr int kMinusZero = 2;     // only "-" written
  static constexpr int kPlusInf = 3;       // nothing written
  static constexpr int kMinusInf = 4;      // nothing written
  static constexpr int kNaN = 5;           // nothing written
  static constexpr int kMaxChars = 24;

  // The array must have room for kMaxChars characters from the offset.
  DoubleToDecimalChar(char* target, int offset) : bytes_(target), offset_(offset) {}

  // Converts the value; returns its kind.
  int toDecimal(double v);

  // The index of the last character written, relative to the offset (-1 before the first).
  int index() const { return index_; }
  // The number of characters written.
  int length() const { return index_ + 1; }

 private:
  int toDecimal(int q, std::uint64_t c, int dk);
  int toChars(std::uint64_t f, int e);
  void toChars1(int h, int m, int l, int e);
  void toChars2(int h, int m, int l, int e);
  void toChars3(int h, int m, int l, int e);
  void append8Digits(int m);
  void lowDigits(int l);
  void removeTrailingZeroes();
  void exponent(int e);

  void append(char c) { bytes_[offset_ + ++index_] = c; }
  void appendDigit(int d) { append(static_cast<char>('0' + d)); }

  char* bytes_;
  int offset_;
  int index_ = -1;
};

}  // namespace tolvo
