#pragma once
// The three functions of the maths library that the launcher's code refers to, served without the maths
// library where that pays.
//
// fmod (the XML reader's XPath) and fegetround/fesetround (the C++ library's floating-point to_chars and
// from_chars) are all the launcher takes from libm, and a warm start calls none of them; yet linking libm.so
// loads it at every start. On x86-64 the release program is linked with --wrap for these three names
// (src/CMakeLists.txt), so that the __wrap_ functions below serve them and libm.so is not needed. Every other
// target links the maths library as usual, and this header declares nothing there.

#if defined(__x86_64__)
#define ZARN_FP_WITHOUT_LIBM 1

namespace platform::fp {

// What std::fmod gives (not std::remainder: the quotient is rounded toward zero, not to the nearest): x - n * y
// for the integer n that is x / y rounded toward zero, exactly, with the sign of x; NaN when x is infinite,
// y is zero or either is NaN; x when y is infinite and x finite.
double fmod(double x, double y);

// What std::fegetround and std::fesetround do: the rounding mode (FE_TONEAREST, FE_DOWNWARD, FE_UPWARD or
// FE_TOWARDZERO) of both the x87 unit and SSE; setting gives 0, or non-zero for a value that is no mode.
int roundingMode();
int setRoundingMode(int mode);

}  // namespace platform::fp

extern "C" {
double __wrap_fmod(double x, double y);
int __wrap_fegetround();
int __wrap_fesetround(int mode);
}

#endif
