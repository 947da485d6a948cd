#pragma once
// The three functions of the maths library that the launcher's code refers to, without the maths library.
//
// fmod (the XML reader's XPath) and fegetround/fesetround (the C++ library's floating-point to_chars and
// from_chars) are all the launcher takes from libm, and a warm start calls none of them; yet linking libm.so
// would load it at every start. The program is linked with --wrap for these three names, so that the __wrap_
// functions below serve them and libm.so is not needed. x86-64 only, as the launcher is.

namespace platform::fp {

// What std::fmod gives: x - n * y for the integer n that is x / y rounded toward zero, exactly, with the sign
// of x; NaN when x is infinite, y is zero or either is NaN; x when y is infinite and x finite.
double remainder(double x, double y);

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
