#pragma once
// A compiled regular expression that keeps its source text (ECMAScript syntax of std::regex).

#include <regex>
#include <stdexcept>
#include <string>

namespace zarn::api {

// A text that is not a valid pattern.
class PatternSyntaxError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class Pattern {
 public:
  // Compiles the source with no flags; fails with PatternSyntaxError.
  static Pattern compile(const std::string& source) {
    try {
      return Pattern(source, std::regex(source));
    } catch (const std::regex_error& e) {
      throw PatternSyntaxError("Invalid regular expression " + source + ": " + e.what());
    }
  }

  const std::string& pattern() const { return source_; }
  const std::regex& regex() const { return regex_; }
  std::string toString() const { return source_; }

 private:
  Pattern(std::string source, std::regex regex) : source_(std::move(source)), regex_(std::move(regex)) {}
  std::string source_;
  std::regex regex_;
};

}  // namespace zarn::api
