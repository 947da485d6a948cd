/*
 * Compares the platform's own fmod and rounding-mode functions with the C library's, which serve
 * as the reference. Results are compared by bit pattern through same, since == would take -0 for
 * +0 and no NaN for equal.
 */
#include "platform/FloatingPoint.hpp"

// Only targets that serve the maths library's functions themselves have anything to test here.
#ifdef ZARN_FP_WITHOUT_LIBM

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Equal to the bit, so that -0 and +0 differ; any NaN equals any NaN.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FloatingPoint, FmodIsTheMathsLibrarysToTheBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  const std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 2.5, -7.25, 3.0, 1e300, -1e-300, 1e-310,
                                      tiny, -tiny, huge, -huge, inf, -inf, nan, 6.02214076e23, 1.0 / 3.0};
  // Every value meets every other in both orders and itself, so zero divisors, infinities and
  // subnormals occur on either side.
  for (double x : values)
    for (double y : values)
      EXPECT_TRUE(same(platform::fp::fmod(x, y), std::fmod(x, y))) << x << " fmod " << y;

  // The fixed seed makes a failure repeatable. Random bit patterns, unlike random numbers from a
  // range, spread over all exponents and both signs.
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 20000; ++i) {
    double x, y;
    const auto a = random(), b = random();
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    ASSERT_TRUE(same(platform::fp::fmod(x, y), std::fmod(x, y))) << x << " fmod " << y;
  }
}

TEST(FloatingPoint, RoundingModesAreTheMathsLibrarys) {
  // Volatile keeps the compiler from working out the quotient in advance, which would ignore the
  // mode set at run time.
  volatile double one = 1.0, three = 3.0;
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
    ASSERT_EQ(platform::fp::setRoundingMode(mode), 0);
    EXPECT_EQ(std::fegetround(), mode);
    EXPECT_EQ(platform::fp::roundingMode(), mode);
    const double third = one / three;  // SSE arithmetic follows the mode too
    // Leaving the mode and setting it again through the library makes the second quotient a
    // reference independent of setRoundingMode.
    ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_TRUE(same(one / three, third)) << mode;
    EXPECT_EQ(platform::fp::roundingMode(), mode);
  }
  ASSERT_EQ(platform::fp::roundingMode(), FE_TONEAREST);
  // A refused mode gives a nonzero result and leaves the current one in force.
  EXPECT_NE(platform::fp::setRoundingMode(0x400 | 1), 0);
  EXPECT_NE(platform::fp::setRoundingMode(-1), 0);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace

#endif
