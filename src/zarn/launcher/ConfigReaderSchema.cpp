/*
 * Gives a type to the text of a plain scalar and turns typed values back into text.
 * resolvePlainScalar asks the CoreSchema tests in turn, and a text that none of them takes stays a
 * text. Integers are kept as normalised decimal text, so their size is not bound to a machine type
 * and equal numbers have equal texts, which operator== relies on. toText goes the other way
 * through a recursive helper that hands floating-point numbers to formatDouble.
 */
#include "zarn/launcher/ConfigReaderSchema.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace zarn::launcher {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The 99 for a character that is no digit lies above the bases used here (8, 10 and 16), so one
// comparison with the base rejects letters and signs as well as digits that are too large.
int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The decimal text of digits in a base. Decimal digits only lose their leading zeros (linear in their number);
// the other bases are converted by long multiplication, which is why their digit count is bounded.
std::string toDecimal(std::string_view digits, int base) {
  const std::size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string_view::npos) return "0";
  digits.remove_prefix(firstNonZero);
  if (base == 10) return std::string(digits);
  if (digits.size() > ConfigReader::kMaxRadixDigits) {
    throw YamlError("integer too long (more than " + std::to_string(ConfigReader::kMaxRadixDigits) +
                    " digits in base " + std::to_string(base) + ")");
  }
  // Several digits per pass: base^chunk stays below 2^28, so limb * base^chunk + carry fits in 64 bits.
  const std::size_t chunk = base == 16 ? 7 : 9;
  std::vector<std::uint32_t> limbs{0};  // base 10^9, least significant first
  constexpr std::uint64_t kLimb = 1000000000;
  for (std::size_t at = 0; at < digits.size(); at += chunk) {
    const std::string_view part = digits.substr(at, chunk);
    // The multiplier is the base to the number of digits in this part, as the last part may be
    // shorter. For hexadecimal FFFFFFFF the first seven digits give the limb 268435455; the last F
    // then gives 268435455 * 16 + 15 = 4294967295, stored as limb 294967295 with carry 4, which
    // becomes a second limb.
    std::uint64_t multiplier = 1;
    std::uint64_t carry = 0;
    for (char c : part) {
      multiplier *= static_cast<std::uint64_t>(base);
      carry = carry * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digitValue(c));
    }
    for (auto& limb : limbs) {
      const std::uint64_t v = static_cast<std::uint64_t>(limb) * multiplier + carry;
      limb = static_cast<std::uint32_t>(v % kLimb);
      carry = v / kLimb;
    }
    while (carry > 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % kLimb));
      carry /= kLimb;
    }
  }
  std::string out = std::to_string(limbs.back());
  out.reserve(limbs.size() * 9);
  // The top limb is printed as it is, and those below it are padded to nine digits: limbs {5, 1}
  // give 1000000005, not 15.
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

bool allOf(std::string_view text, int base) {
  // A lone "-" or "+" arrives here as an empty text and must not count as an integer.
  if (text.empty()) return false;
  for (char c : text) {
    if (digitValue(c) >= base) return false;
  }
  return true;
}

YamlValue makeInt(bool negative, std::string_view digits, int base) {
  YamlValue v;
  v.kind = YamlValue::Kind::Int;
  const std::string decimal = toDecimal(digits, base);
  // Integers have no negative zero: "-0" becomes "0", while "-007" becomes "-7".
  v.text = (negative && decimal != "0") ? "-" + decimal : decimal;
  return v;
}

YamlValue makeFloat(double number) {
  YamlValue v;
  v.kind = YamlValue::Kind::Float;
  v.number = number;
  return v;
}

// Locale-independent, and gives infinity or zero for numbers beyond the double range.
double parseDecimal(const std::string& text) {
  // Made on the first call and kept. Under a global locale with a decimal comma the conversion
  // could stop at the point. No end pointer is taken because asFloat has already checked the whole
  // text.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return ::strtod_l(text.c_str(), nullptr, c);
}

}  // namespace

bool CoreSchema::isNull(const std::string& text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<YamlValue> CoreSchema::asBool(const std::string& text) {
  YamlValue v;
  v.kind = YamlValue::Kind::Bool;
  if (text == "true" || text == "True" || text == "TRUE") {
    v.boolean = true;
    return v;
  }
  if (text == "false" || text == "False" || text == "FALSE") return v;
  return std::nullopt;
}

std::optional<YamlValue> CoreSchema::asInt(const std::string& text) {
  const std::string_view t = text;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'o' && allOf(t.substr(2), 8)) return makeInt(false, t.substr(2), 8);
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x' && allOf(t.substr(2), 16)) return makeInt(false, t.substr(2), 16);
  const bool signed_ = !t.empty() && (t[0] == '-' || t[0] == '+');
  // A sign is accepted for decimal only: "-0x1F" fails here on the x and ends up as a text, while
  // "0x1F" is 31 and "017" is plain decimal 17.
  const std::string_view digits = signed_ ? t.substr(1) : t;
  if (allOf(digits, 10)) return makeInt(signed_ && t[0] == '-', digits, 10);
  return std::nullopt;
}

std::optional<YamlValue> CoreSchema::asFloat(const std::string& text) {
  std::string_view t = text;
  if (t == ".nan" || t == ".NaN" || t == ".NAN") return makeFloat(std::numeric_limits<double>::quiet_NaN());
  const bool negative = !t.empty() && t[0] == '-';
  const std::string_view unsignedPart = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? t.substr(1) : t;
  if (unsignedPart == ".inf" || unsignedPart == ".Inf" || unsignedPart == ".INF") {
    return makeFloat(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  std::size_t i = 0;
  const std::string_view u = unsignedPart;
  std::size_t intDigits = 0;
  while (i < u.size() && isDigit(u[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  bool point = false;
  if (i < u.size() && u[i] == '.') {
    point = true;
    ++i;
    while (i < u.size() && isDigit(u[i])) ++i, ++fracDigits;
  }
  // A digit is needed on at least one side of the point: "1." and ".5" pass, a lone "." does not.
  if (intDigits == 0 && (!point || fracDigits == 0)) return std::nullopt;
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    ++i;
    if (i < u.size() && (u[i] == '-' || u[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < u.size() && isDigit(u[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != u.size()) return std::nullopt;
  return makeFloat(parseDecimal(text));
}

YamlValue ConfigReader::resolvePlainScalar(const std::string& text) {
  if (CoreSchema::isNull(text)) return YamlValue{};
  if (auto v = CoreSchema::asBool(text)) return *v;
  // Integers must be tried before floating-point numbers, since asFloat would take "12" as well.
  if (auto v = CoreSchema::asInt(text)) return *v;
  if (auto v = CoreSchema::asFloat(text)) return *v;
  YamlValue v;
  v.kind = YamlValue::Kind::Str;
  v.text = text;
  return v;
}

std::string ConfigReader::formatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Zero lies below 0.001 and would otherwise come out as "0.0E0"; the sign bit is read because
  // -0.0 compares equal to 0.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // The shortest digits that read back, from the scientific form d.ddde[+-]x. When one digit is enough,
  // the closest of the two-digit decimals is taken instead (it reads back too, being nearer): the smallest
  // subnormal is 4.9E-324, not 5.0E-324.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)).find('.') == std::string_view::npos) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 1);
  }
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits;
  // Collects the digits without sign and point; trailing zeros are then dropped, so 100, written
  // 1.0e+02, leaves the digit 1 with exponent 2.
  for (char c : sci.substr(0, e)) {
    if (isDigit(c)) digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

  std::string out = value < 0 ? "-" : "";
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-3 && magnitude < 1e7) {
    if (exponent >= 0) {
      // With exponent 3, the digits 12345 split after four places into 1234.5; with exponent 2,
      // the single digit 1 is padded to 100 and gets ".0".
      const auto intLength = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() < intLength) digits.append(intLength - digits.size(), '0');
      const std::string fraction = digits.substr(intLength);
      out += digits.substr(0, intLength) + "." + (fraction.empty() ? "0" : fraction);
    } else {
      // 0.00125 has the digits 125 and exponent -3, hence two zeros after the point.
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    const std::string fraction = digits.substr(1);
    out += digits.substr(0, 1) + "." + (fraction.empty() ? "0" : fraction) + "E" + std::to_string(exponent);
  }
  return out;
}

const YamlValue* YamlValue::find(const std::string& key) const {
  if (kind != Kind::Map) return nullptr;
  for (const auto& entry : entries) {
    // An integer key 1 is not found by the text "1". The pointer refers into this value's entries,
    // so it must not be used once they change or are destroyed.
    if (entry.key.kind == Kind::Str && entry.key.text == key) return &entry.value;
  }
  return nullptr;
}

namespace {

// Texts are written without quotes or escapes, so the text "null" and a null look the same and the
// result cannot be read back reliably. A mapping comes out as {a=1, b=[x, y]}.
void appendText(const YamlValue& value, std::string& out) {
  switch (value.kind) {
    case YamlValue::Kind::Null: out += "null"; return;
    case YamlValue::Kind::Bool: out += value.boolean ? "true" : "false"; return;
    case YamlValue::Kind::Int:
    case YamlValue::Kind::Str: out += value.text; return;
    case YamlValue::Kind::Float: out += ConfigReader::formatDouble(value.number); return;
    case YamlValue::Kind::Seq:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i) out += ", ";
        appendText(value.items[i], out);
      }
      out += ']';
      return;
    case YamlValue::Kind::Map:
      out += '{';
      for (std::size_t i = 0; i < value.entries.size(); ++i) {
        if (i) out += ", ";
        appendText(value.entries[i].key, out);
        out += '=';
        appendText(value.entries[i].value, out);
      }
      out += '}';
      return;
  }
}

}  // namespace

// Into one text, so that nested collections cost time in proportion to their size.
std::string YamlValue::toText() const {
  std::string out;
  appendText(*this, out);
  return out;
}

// Kinds must match, so the integer 1 differs from the floating-point 1.0. Order counts: two
// mappings with the same pairs in a different order are unequal. A NaN is unequal to itself, and
// so is a collection that holds one.
bool operator==(const YamlValue& a, const YamlValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case YamlValue::Kind::Null: return true;
    case YamlValue::Kind::Bool: return a.boolean == b.boolean;
    case YamlValue::Kind::Int:
    case YamlValue::Kind::Str: return a.text == b.text;
    case YamlValue::Kind::Float: return a.number == b.number;
    case YamlValue::Kind::Seq: return a.items == b.items;
    case YamlValue::Kind::Map: return a.entries == b.entries;
  }
  return false;
}

}  // namespace zarn::launcher
