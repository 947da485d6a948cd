#include "platform/FloatingPoint.hpp"

#ifdef ZARN_FP_WITHOUT_LIBM

#include <cstdint>

namespace platform::fp {

namespace {
constexpr unsigned kRoundingBits = 0xc00;  // in the x87 control word; SSE keeps them 3 bits higher in MXCSR
}

double fmod(double x, double y) {
  // The x87 partial remainder (fprem, not the IEEE fprem1) truncates the quotient, as fmod does, and is
  // exact; it is repeated until the unit reports the reduction complete (C2 clear).
  long double r = x;
  const long double divisor = y;
  std::uint16_t status;
  do {
    asm("fprem\n\tfnstsw %%ax" : "+t"(r), "=a"(status) : "u"(divisor));
  } while (status & 0x400);
  return static_cast<double>(r);
}

int roundingMode() {
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control & kRoundingBits;
}

int setRoundingMode(int mode) {
  if ((static_cast<unsigned>(mode) & ~kRoundingBits) != 0) return 1;
  std::uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  control = static_cast<std::uint16_t>((control & ~kRoundingBits) | static_cast<unsigned>(mode));
  asm volatile("fldcw %0" : : "m"(control));
  std::uint32_t mxcsr;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = (mxcsr & ~(kRoundingBits << 3)) | (static_cast<unsigned>(mode) << 3);
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
  return 0;
}

}  // namespace platform::fp

extern "C" {
double __wrap_fmod(double x, double y) { return platform::fp::fmod(x, y); }
int __wrap_fegetround() { return platform::fp::roundingMode(); }
int __wrap_fesetround(int mode) { return platform::fp::setRoundingMode(mode); }
}

#endif
