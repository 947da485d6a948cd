#include "clavex/Readers.hpp"

#include <stdexcept>

#include "clavex/CharClass.hpp"
#include "platform/Errors.hpp"
#include "platform/Utf16.hpp"

namespace clavex {

namespace {

// The readers of one value read the last token; the invocation stage never calls them without one.
const std::string& lastToken(const std::vector<std::string>& tokens) {
  if (tokens.empty()) throw std::invalid_argument("no token to read");
  return tokens.back();
}

std::string inputMessage(const std::string& text) { return "For input string: \"" + text + "\""; }

// Whether a code unit equals an ASCII lower-case letter ignoring case. Besides the ASCII pair, Unicode case
// mapping ties three more code units to ASCII letters: dotless i (to I), long s (to S) and the Kelvin sign (to k).
bool equalsLetterIgnoringCase(char16_t c, char letter) {
  if (c == static_cast<char16_t>(letter) || c == static_cast<char16_t>(letter - 'a' + 'A')) return true;
  switch (c) {
    case 0x0131: return letter == 'i';
    case 0x017F: return letter == 's';
    case 0x212A: return letter == 'k';
    default: return false;
  }
}

bool equalsIgnoringCase(const std::u16string& text, std::string_view lowerAscii) {
  if (text.size() != lowerAscii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!equalsLetterIgnoringCase(text[i], lowerAscii[i])) return false;
  }
  return true;
}

bool parseBoolean(const std::string& text) {
  const std::u16string units = platform::utf16::fromUtf8(text);
  if (equalsIgnoringCase(units, "true")) return true;
  if (equalsIgnoringCase(units, "false")) return false;
  throw std::invalid_argument(inputMessage(text));
}

std::int32_t parseInt(const std::string& text) {
  const std::u16string units = platform::utf16::fromUtf8(text);
  std::size_t i = 0;
  bool negative = false;
  if (!units.empty() && (units[0] == u'-' || units[0] == u'+')) {
    negative = units[0] == u'-';
    i = 1;
  }
  if (i == units.size()) throw platform::NumberFormatError(inputMessage(text));
  // Accumulated as a negative number, which holds the whole range down to the minimum.
  const std::int64_t limit = negative ? -2147483648LL : -2147483647LL;
  std::int64_t value = 0;
  for (; i < units.size(); ++i) {
    const int digit = decimalDigitValue(units[i]);
    if (digit < 0) throw platform::NumberFormatError(inputMessage(text));
    value = value * 10 - digit;
    if (value < limit) throw platform::NumberFormatError(inputMessage(text));
  }
  return static_cast<std::int32_t>(negative ? value : -value);
}

}  // namespace

const std::shared_ptr<const FlagRead>& FlagRead::instance() {
  static const std::shared_ptr<const FlagRead> reader = std::make_shared<const FlagRead>();
  return reader;
}

const std::shared_ptr<const BooleanRead>& BooleanRead::instance() {
  static const std::shared_ptr<const BooleanRead> reader = std::make_shared<const BooleanRead>();
  return reader;
}

Either<bool> BooleanRead::readTyped(const std::vector<std::string>& tokens) const {
  return TokensReader::tryEither([&] { return parseBoolean(lastToken(tokens)); });
}

const std::shared_ptr<const IntRead>& IntRead::instance() {
  static const std::shared_ptr<const IntRead> reader = std::make_shared<const IntRead>();
  return reader;
}

Either<std::int32_t> IntRead::readTyped(const std::vector<std::string>& tokens) const {
  return TokensReader::tryEither([&] { return parseInt(lastToken(tokens)); });
}

const std::shared_ptr<const StringRead>& StringRead::instance() {
  static const std::shared_ptr<const StringRead> reader = std::make_shared<const StringRead>();
  return reader;
}

Either<std::string> StringRead::readTyped(const std::vector<std::string>& tokens) const {
  return right<std::string>(lastToken(tokens));
}

Either<std::pair<std::string, std::string>> splitKeyValue(const std::string& token) {
  using P = std::pair<std::string, std::string>;
  const std::size_t eq = token.find('=');
  if (eq == std::string::npos) return left<P>("parameter must be in k=v format");
  return right<P>(P(token.substr(0, eq), token.substr(eq + 1)));
}

}  // namespace clavex
