// The shortest decimal form of doubles: a table of exact texts, the result kinds, and a randomized
// comparison of the digits with std::to_chars.

#include "tolvo/DoubleToDecimalChar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// The value must be finite and non-zero, since any other kind fails the first check. The checks
// are EXPECT ones because ASSERT cannot be used in a function that returns a value, so the text
// comes back even after a failure.
std::string shortest(double v) {
  char buf[40];
  // The filler makes a stray write before the offset visible, as the first 8 characters must still
  // be '#' afterwards. The 32 places behind the offset hold the longest text, which has 24
  // characters.
  std::fill(std::begin(buf), std::end(buf), '#');
  tolvo::DoubleToDecimalChar conversion(buf, 8);  // a non-zero offset: output must start there
  const int kind = conversion.toDecimal(v);
  EXPECT_EQ(kind, tolvo::DoubleToDecimalChar::kNonZero) << v;
  EXPECT_EQ(std::string(buf, 8), std::string(8, '#'));
  EXPECT_LE(conversion.length(), tolvo::DoubleToDecimalChar::kMaxChars);
  return std::string(buf + 8, static_cast<std::size_t>(conversion.length()));
}

struct Case {
  double value;
  const char* text;
};

TEST(DoubleToDecimal, WritesTheExpectedTexts) {
  const double minSub = std::numeric_limits<double>::denorm_min();
  // Magnitudes from 0.001 up to but not including 10^7 use the plain layout, the rest one digit
  // before the point and an exponent. Among the smallest values closeness beats brevity: the least
  // subnormal is about 4.94E-324, so 4.9E-324 is expected although 5E-324 would read back as well.
  // The factor 4503599627370495 is 2^52 - 1, which gives the largest subnormal.
  const Case cases[] = {
      // short decimals
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.5, "100.5"},
      {-1.5, "-1.5"},
      // integers (which the renderer writes as integers instead)
      {1.0, "1.0"},
      {3.0, "3.0"},
      {1234567.0, "1234567.0"},
      {9999999.0, "9999999.0"},
      {1.0e7, "1.0E7"},
      {1.0e18, "1.0E18"},
      {1.0e19, "1.0E19"},
      {1.0e22, "1.0E22"},
      {1.0e23, "1.0E23"},
      // beyond 2^53 and around 2^63
      {9007199254740992.0, "9.007199254740992E15"},
      {9007199254740994.0, "9.007199254740994E15"},
      {18014398509481984.0, "1.8014398509481984E16"},
      {123456789012345680.0, "1.2345678901234568E17"},
      {9223372036854775808.0, "9.223372036854776E18"},
      {-9223372036854775808.0, "-9.223372036854776E18"},
      // the borders of the plain layout
      {1234567.5, "1234567.5"},
      {12345678.5, "1.23456785E7"},
      {9999999.5, "9999999.5"},
      {0.001, "0.001"},
      {0.0011, "0.0011"},
      {9.999e-4, "9.999E-4"},
      {1.0e-4, "1.0E-4"},
      {0.01, "0.01"},
      {1.5e-5, "1.5E-5"},
      {123.456, "123.456"},
      // extremes and subnormals
      {minSub, "4.9E-324"},
      {-minSub, "-4.9E-324"},
      {2 * minSub, "9.9E-324"},
      {3 * minSub, "1.5E-323"},
      {4 * minSub, "2.0E-323"},
      {std::numeric_limits<double>::denorm_min() * 4503599627370495.0, "2.225073858507201E-308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014E-308"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
      {1.0e-300, "1.0E-300"},
      {1.0e100, "1.0E100"},
      {2.0e-10, "2.0E-10"},
      {5.0e-324 * 1000, "4.94E-321"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest(c.value), c.text) << "for " << c.text;
  // The longest text: a sign, 17 digits, the point, E, the exponent's sign and its 3 digits make
  // 24.
  EXPECT_EQ(shortest(-std::numeric_limits<double>::min()).size(), 24u);
}

// The kind tells these values apart, and no digits are written for the zeros: 0.0 leaves the text
// empty and -0.0 leaves just the sign. The sign of a NaN makes no difference.
TEST(DoubleToDecimal, ReportsKindsOfZeroInfinityAndNaN) {
  char buf[24] = {};
  {
    tolvo::DoubleToDecimalChar c(buf, 0);
    EXPECT_EQ(c.toDecimal(0.0), tolvo::DoubleToDecimalChar::kPlusZero);
    EXPECT_EQ(c.length(), 0);
  }
  {
    tolvo::DoubleToDecimalChar c(buf, 0);
    EXPECT_EQ(c.toDecimal(-0.0), tolvo::DoubleToDecimalChar::kMinusZero);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(c.length())), "-");
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(tolvo::DoubleToDecimalChar(buf, 0).toDecimal(inf), tolvo::DoubleToDecimalChar::kPlusInf);
  EXPECT_EQ(tolvo::DoubleToDecimalChar(buf, 0).toDecimal(-inf), tolvo::DoubleToDecimalChar::kMinusInf);
  EXPECT_EQ(tolvo::DoubleToDecimalChar(buf, 0).toDecimal(std::nan("")), tolvo::DoubleToDecimalChar::kNaN);
  EXPECT_EQ(tolvo::DoubleToDecimalChar(buf, 0).toDecimal(-std::nan("")), tolvo::DoubleToDecimalChar::kNaN);
}

// A decimal as its significant digits (no leading or trailing zeros) and the exponent of its first digit.
// Parsed without allocation: the randomized tests below go through millions of these.
struct Decimal {
  char digits[32];
  int count = 0;
  int exponent = 0;
  bool operator==(const Decimal& o) const {
    return count == o.count && exponent == o.exponent && std::equal(digits, digits + count, o.digits);
  }
  std::string text() const { return std::string(digits, static_cast<std::size_t>(count)) + "e" + std::to_string(exponent); }
};

// The exponent of the first significant digit comes from counting. 123.456 has 3 integer digits
// and no leading zeros, so 3 - 1 = 2; 0.0011 has 1 integer digit and 3 leading zeros, so 1 - 1 - 3
// = -3; 1.0E7 gives 7 + 1 - 1 = 7. Equal numbers thus compare equal whatever their layout.
Decimal parseDecimal(const char* text, const char* end) {
  Decimal d;
  const char* p = text + (*text == '-' ? 1 : 0);
  int intDigits = 0;
  int leadingZeros = 0;
  bool point = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    // Counted before the zero test, so the 0 in front of the point counts here and again as a
    // leading zero, and the two cancel out.
    if (!point) ++intDigits;
    if (d.count == 0 && *p == '0') {
      ++leadingZeros;
      continue;
    }
    d.digits[d.count++] = *p;
  }
  int exp = 0;
  // std::from_chars takes a minus but no plus, and std::to_chars writes exponents such as e+22, so
  // the plus is stepped over. Without an exponent part exp stays 0.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  d.exponent = exp + intDigits - 1 - leadingZeros;
  return d;
}

// Checks one value against std::to_chars: the same digits and exponent, except where the shortest form
// has one digit and a two-digit decimal is closer to the double (then ours has two and still reads back);
// and the layout of the text.
void checkAgainstOracle(double v, long& twoDigitChoices) {
  char ours[32];
  tolvo::DoubleToDecimalChar conversion(ours, 0);
  ASSERT_EQ(conversion.toDecimal(v), tolvo::DoubleToDecimalChar::kNonZero);
  const int n = conversion.length();
  ASSERT_LE(n, tolvo::DoubleToDecimalChar::kMaxChars);
  ours[n] = '\0';
  char theirs[64];
  const auto end = std::to_chars(theirs, theirs + sizeof theirs, v, std::chars_format::scientific).ptr;
  const Decimal mine = parseDecimal(ours, ours + n);
  const Decimal oracle = parseDecimal(theirs, end);
  // For the least subnormal ours is 4.9E-324 and theirs 5e-324: a different text that still stands
  // for the same double.
  if (!(mine == oracle)) {
    ASSERT_EQ(std::strtod(ours, nullptr), v) << ours;
    ASSERT_EQ(oracle.count, 1) << ours << " vs " << oracle.text();
    ASSERT_EQ(mine.count, 2) << ours << " vs " << oracle.text();
    ++twoDigitChoices;
  }
  const bool plain = mine.exponent >= -3 && mine.exponent < 7;
  const char* e = std::find(ours, ours + n, 'E');
  ASSERT_EQ(e == ours + n, plain) << ours;
  ASSERT_NE(std::find(ours, ours + n, '.'), ours + n) << ours;
  ASSERT_NE(ours[n - 1], '.') << ours;
  ASSERT_EQ(ours[0] == '-', std::signbit(v)) << ours;
}

// Fewer values where the build is slow (sanitizers, no optimisation), so the test stays fast everywhere.
long sampleCount() {
#if defined(__SANITIZE_ADDRESS__)
  return 300000;
#elif !defined(__OPTIMIZE__)
  return 1000000;
#else
  return 3000000;
#endif
}

TEST(DoubleToDecimal, AgreesWithToCharsOnRandomBitPatterns) {
  std::mt19937_64 rng(20240613);
  long twoDigitChoices = 0;
  const long n = sampleCount();
  for (long i = 0; i < n; ++i) {
    // Random bits make all exponents equally likely, so very large and very small values come up
    // as often as ordinary ones. About 1 pattern in 2048 is an infinity or a NaN and is passed
    // over.
    const double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v) || v == 0) continue;
    checkAgainstOracle(v, twoDigitChoices);
    // A failed ASSERT leaves only the helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

TEST(DoubleToDecimal, AgreesWithToCharsOnShortDecimalsAndSubnormals) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digits(1, 999);
  // The range goes past both ends of what a double holds: 1e-330 reads as 0 and 1e310 as infinity,
  // and the filter below drops those.
  std::uniform_int_distribution<int> exponents(-330, 310);
  std::uniform_int_distribution<std::uint64_t> subnormal(1, (std::uint64_t{1} << 52) - 1);
  long twoDigitChoices = 0;
  const long n = sampleCount() / 3;
  for (long i = 0; i < n; ++i) {
    const std::string text = std::to_string(digits(rng)) + "e" + std::to_string(exponents(rng));
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isfinite(v) && v != 0) checkAgainstOracle(v, twoDigitChoices);
    // The shift by 0 to 49 bits spreads the samples over all sizes of subnormals, where unshifted
    // ones would nearly all be large. It can leave 0, which the helper refuses as a zero kind,
    // hence the lower bound of 1.
    checkAgainstOracle(std::bit_cast<double>(std::max<std::uint64_t>(1, subnormal(rng) >> (i % 50))), twoDigitChoices);
    if (HasFatalFailure()) return;
  }
  // The smallest subnormals are where one digit is not enough to be the closest.
  for (std::uint64_t bits = 1; bits < 2000; ++bits) checkAgainstOracle(std::bit_cast<double>(bits), twoDigitChoices);
  EXPECT_GT(twoDigitChoices, 0);
}

TEST(DoubleToDecimal, WritesEveryPowerOfTenInItsLayout) {
  for (int e = -307; e <= 308; ++e) {
    const std::string text = "1e" + std::to_string(e);
    const double v = std::strtod(text.c_str(), nullptr);
    std::string expected;
    if (e >= 0 && e < 7) {
      expected = "1" + std::string(static_cast<std::size_t>(e), '0') + ".0";
    } else if (e < 0 && e >= -3) {
      expected = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + "1";
    } else {
      expected = "1.0E" + std::to_string(e);
    }
    EXPECT_EQ(shortest(v), expected);
  }
}

}  // namespace
