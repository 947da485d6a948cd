/*
 * Classifies single code units by binary search in sorted tables. The two case tests and the
 * lower-case mapping share one run lookup, which yields null for a non-member. Digits need no
 * runs, because a digit's value is its distance from the nearest listed zero at or below it.
 */
#include "clavex/CharClass.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace clavex {

namespace {

struct Range {
  char16_t first;
  char16_t last;
  std::uint8_t stride;
};

struct LowerRun {
  char16_t first;
  char16_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

#include "clavex/CharTables.inc"

// The run whose span holds c, if c is one of its members. Runs are sorted and do not overlap.
template <typename Run, std::size_t N>
const Run* findRun(const Run (&runs)[N], char16_t c) {
  const Run* end = runs + N;
  const Run* it = std::upper_bound(runs, end, c, [](char16_t unit, const Run& r) { return unit < r.first; });
  if (it == runs) return nullptr;
  --it;
  // With first 0x100 and stride 2, 0x102 belongs to the run, but 0x101 leaves remainder 1 and does
  // not.
  if (c > it->last || (c - it->first) % it->stride != 0) return nullptr;
  return it;
}

}  // namespace

bool isUpperUnit(char16_t c) { return findRun(kUpper, c) != nullptr; }

bool isLowerUnit(char16_t c) { return findRun(kLower, c) != nullptr; }

char16_t toLowerUnit(char16_t c) {
  const LowerRun* run = findRun(kLowerRuns, c);
  return run ? static_cast<char16_t>(c + run->delta) : c;
}

int decimalDigitValue(char16_t c) {
  const char16_t* end = std::end(kDigitZeros);
  const char16_t* it = std::upper_bound(std::begin(kDigitZeros), end, c);
  // Below the first zero, it - 1 would point before the table.
  if (it == std::begin(kDigitZeros)) return -1;
  int value = c - *(it - 1);
  return value < 10 ? value : -1;
}

}  // namespace clavex
