#include "tolvo/DoubleToDecimalChar.hpp"

#include <bit>
#include <cstdint>

namespace tolvo {
namespace {

#include "tolvo/Pow10Tables.inc"

using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr int P = 53;                        // precision in bits
constexpr int Q_MIN = -1074;                 // smallest exponent
constexpr u64 C_MIN = u64{1} << (P - 1);     // smallest normal significand
constexpr int BQ_MASK = 0x7FF;
constexpr u64 T_MASK = (u64{1} << (P - 1)) - 1;
constexpr u64 C_TINY = 3;
constexpr int K_MIN = -324;
constexpr int H = 17;                        // digits every significand is scaled to
constexpr u64 MASK_63 = (u64{1} << 63) - 1;
constexpr u64 MASK_28 = (u64{1} << 28) - 1;

inline u64 multiplyHigh(u64 x, u64 y) {
  return static_cast<u64>((static_cast<unsigned __int128>(x) * y) >> 64);
}

// floor(q * log10(2)), floor(log10(3/4 * 2^q)) and floor(e * log2(10)) over the ranges used here.
inline int flog10pow2(int q) { return static_cast<int>((static_cast<i64>(q) * 661971961083LL) >> 41); }
inline int flog10threeQuartersPow2(int q) {
  return static_cast<int>((static_cast<i64>(q) * 661971961083LL - 274743187321LL) >> 41);
}
inline int flog2pow10(int e) { return static_cast<int>((static_cast<i64>(e) * 913124641741LL) >> 38); }

inline u64 g1(int k) { return static_cast<u64>(kG[(k - K_MIN) << 1]); }
inline u64 g0(int k) { return static_cast<u64>(kG[((k - K_MIN) << 1) + 1]); }

inline u64 pow10(int e) { return static_cast<u64>(kPow10[e]); }

// floor(x / 10) for any 64-bit x, as a multiplication.
inline u64 divideBy10(u64 x) { return multiplyHigh(x, 0xCCCCCCCCCCCCCCCDULL) >> 3; }

// The scaled product of the 126-bit g and cp, rounded to odd.
inline u64 rop(u64 gHigh, u64 gLow, u64 cp) {
  const u64 x1 = multiplyHigh(gLow, cp);
  const u64 y0 = gHigh * cp;
  const u64 y1 = multiplyHigh(gHigh, cp);
  const u64 z = (y0 >> 1) + x1;
  const u64 vbp = y1 + (z >> 63);
  return vbp | (((z & MASK_63) + MASK_63) >> 63);
}

// The digits of a (below 10^8) as a fixed-point fraction a / 10^8 with 28 fraction bits, less one unit, so
// that digits come out by multiplying by 10.
inline u64 fractionOf(int a) {
  return (multiplyHigh(static_cast<u64>(a + 1) << 28, 193428131138340668ULL) >> 20) - 1;
}

}  // namespace

int DoubleToDecimalChar::toDecimal(double v) {
  const u64 bits = std::bit_cast<u64>(v);
  const u64 t = bits & T_MASK;
  const int bq = static_cast<int>(bits >> (P - 1)) & BQ_MASK;
  if (bq < BQ_MASK) {
    index_ = -1;
    if (static_cast<i64>(bits) < 0) append('-');
    if (bq != 0) {
      // normal value: c * 2^q with 2^52 <= c < 2^53
      const int mq = -Q_MIN + 1 - bq;  // -q
      const u64 c = C_MIN | t;
      if (0 < mq && mq < P) {
        const u64 f = c >> mq;
        if ((f << mq) == c) return toChars(f, 0);  // an integer below 2^53
      }
      return toDecimal(-mq, c, 0);
    }
    if (t != 0) {
      // subnormal value
      return t < C_TINY ? toDecimal(Q_MIN, 10 * t, -1) : toDecimal(Q_MIN, t, 0);
    }
    return bits == 0 ? kPlusZero : kMinusZero;
  }
  if (t != 0) return kNaN;
  return static_cast<i64>(bits) > 0 ? kPlusInf : kMinusInf;
}

int DoubleToDecimalChar::toDecimal(int q, u64 c, int dk) {
  // An odd significand makes the rounding interval open at both ends.
  const u64 out = c & 1;
  const u64 cb = c << 2;
  const u64 cbr = cb + 2;
  u64 cbl;
  int k;
  if (c != C_MIN || q == Q_MIN) {
    // regular spacing
    cbl = cb - 2;
    k = flog10pow2(q);
  } else {
    // irregular spacing: the next smaller double is closer
    cbl = cb - 1;
    k = flog10threeQuartersPow2(q);
  }
  const int h = q + flog2pow10(-k) + 2;

  const u64 gHigh = g1(k);
  const u64 gLow = g0(k);
  const u64 vb = rop(gHigh, gLow, cb << h);
  const u64 vbl = rop(gHigh, gLow, cbl << h);
  const u64 vbr = rop(gHigh, gLow, cbr << h);

  const u64 s = vb >> 2;
  if (s >= 100) {
    // Try one digit fewer: the multiples of 10 around s.
    const u64 sp10 = 10 * divideBy10(s);
    const u64 tp10 = sp10 + 10;
    const bool upin = vbl + out <= sp10 << 2;
    const bool wpin = (tp10 << 2) + out <= vbr;
    if (upin != wpin) return toChars(upin ? sp10 : tp10, k);
  }

  const u64 tt = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (tt << 2) + out <= vbr;
  if (uin != win) return toChars(uin ? s : tt, k + dk);

  // Both or neither are in the interval: take the closer one, the even one on a tie.
  const i64 cmp = static_cast<i64>(vb - ((s + tt) << 1));
  return toChars(cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : tt, k + dk);
}

int DoubleToDecimalChar::toChars(u64 f, int e) {
  // The value is f * 10^e; len is the number of digits of f.
  int len = flog10pow2(64 - std::countl_zero(f));
  if (f >= pow10(len)) len += 1;

  // Scale f to exactly H digits: the value becomes 0.f * 10^e.
  f *= pow10(H - len);
  e += len;

  // Split f into its first digit h, the next 8 digits m and the last 8 digits l.
  const u64 hm = multiplyHigh(f, 193428131138340668ULL) >> 20;
  const int l = static_cast<int>(f - 100000000 * hm);
  const int h = static_cast<int>((hm * 1441151881) >> 57);
  const int m = static_cast<int>(hm - 100000000 * static_cast<u64>(h));

  if (0 < e && e <= 7) {
    toChars1(h, m, l, e);
  } else if (-3 < e && e <= 0) {
    toChars2(h, m, l, e);
  } else {
    toChars3(h, m, l, e);
  }
  return kNonZero;
}

void DoubleToDecimalChar::toChars1(int h, int m, int l, int e) {
  // plain: h, e - 1 digits of m, ".", the rest of m (at least two digits), then l
  appendDigit(h);
  u64 y = fractionOf(m);
  int i = 1;
  for (; i < e; ++i) {
    const u64 t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & MASK_28;
  }
  append('.');
  for (; i <= 8; ++i) {
    const u64 t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & MASK_28;
  }
  lowDigits(l);
}

void DoubleToDecimalChar::toChars2(int h, int m, int l, int e) {
  // plain with leading zeros: "0.", -e zeros, h, m, l
  appendDigit(0);
  append('.');
  for (; e < 0; ++e) appendDigit(0);
  appendDigit(h);
  append8Digits(m);
  lowDigits(l);
}

void DoubleToDecimalChar::toChars3(int h, int m, int l, int e) {
  // scientific: h, ".", m, l, then the exponent
  appendDigit(h);
  append('.');
  append8Digits(m);
  lowDigits(l);
  exponent(e - 1);
}

void DoubleToDecimalChar::append8Digits(int m) {
  u64 y = fractionOf(m);
  for (int i = 0; i < 8; ++i) {
    const u64 t = 10 * y;
    appendDigit(static_cast<int>(t >> 28));
    y = t & MASK_28;
  }
}

void DoubleToDecimalChar::lowDigits(int l) {
  if (l != 0) append8Digits(l);
  removeTrailingZeroes();
}

void DoubleToDecimalChar::removeTrailingZeroes() {
  while (bytes_[offset_ + index_] == '0') --index_;
  // keep one digit after the point
  if (bytes_[offset_ + index_] == '.') ++index_;
}

void DoubleToDecimalChar::exponent(int e) {
  append('E');
  if (e < 0) {
    append('-');
    e = -e;
  }
  if (e < 10) {
    appendDigit(e);
    return;
  }
  if (e >= 100) {
    const int d = (e * 1311) >> 17;  // e / 100
    appendDigit(d);
    e -= 100 * d;
  }
  const int d = (e * 103) >> 10;  // e / 10
  appendDigit(d);
  appendDigit(e - 10 * d);
}

}  // namespace tolvo
