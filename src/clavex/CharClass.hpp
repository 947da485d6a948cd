#pragma once
// Unicode classes of single UTF-16 code units, as name mapping and number reading need them: a surrogate is
// neither a letter nor a digit, so only the Basic Multilingual Plane is classified.

namespace clavex {

// A code unit with the Unicode property Uppercase.
bool isUpperUnit(char16_t c);

// A code unit with the Unicode property Lowercase.
bool isLowerUnit(char16_t c);

// The simple lower-case mapping of a code unit (the unit itself when it has none).
char16_t toLowerUnit(char16_t c);

// The decimal digit value (0 to 9) of a code unit of the general category Nd, else -1.
int decimalDigitValue(char16_t c);

}  // namespace clavex
