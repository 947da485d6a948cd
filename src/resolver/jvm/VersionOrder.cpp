/*
 * Compares versions by splitting each into runs of digits and runs of letters, dropping the other
 * characters, and deciding at the first pair of runs that differs. So "17.0.2" and "17-0+2"
 * compare equal.
 */
#include "resolver/jvm/VersionOrder.hpp"

#include <cctype>
#include <string>
#include <vector>

namespace resolver::jvm {

namespace {

struct Token {
  bool number;
  std::string text;
};

std::vector<Token> tokens(std::string_view v) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < v.size()) {
    if (!std::isalnum(static_cast<unsigned char>(v[i]))) {
      ++i;
      continue;
    }
    bool number = std::isdigit(static_cast<unsigned char>(v[i])) != 0;
    std::size_t start = i;
    while (i < v.size() && std::isalnum(static_cast<unsigned char>(v[i])) &&
           (std::isdigit(static_cast<unsigned char>(v[i])) != 0) == number) {
      ++i;
    }
    std::string text(v.substr(start, i - start));
    // Without leading zeros the number with more digits is the larger one, so numbers of any
    // length compare as text without overflow: 9 sorts before 10.
    if (number) {
      std::size_t nz = text.find_first_not_of('0');
      text = nz == std::string::npos ? "0" : text.substr(nz);
    }
    out.push_back({number, text});
  }
  return out;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  auto ta = tokens(a);
  auto tb = tokens(b);
  for (std::size_t i = 0; i < ta.size() || i < tb.size(); ++i) {
    // A version that runs out first sorts before a further nonzero number but after further
    // letters: 17 before 17.1, 17-ea before 17.
    if (i >= ta.size()) return tb[i].number ? (tb[i].text == "0" ? 0 : -1) : 1;
    if (i >= tb.size()) return ta[i].number ? (ta[i].text == "0" ? 0 : 1) : -1;
    const Token& x = ta[i];
    const Token& y = tb[i];
    if (x.number != y.number) return x.number ? 1 : -1;
    if (x.number) {
      if (x.text.size() != y.text.size()) return x.text.size() < y.text.size() ? -1 : 1;
    }
    int c = x.text.compare(y.text);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

}  // namespace resolver::jvm
