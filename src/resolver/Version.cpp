/*
 * Orders version strings and evaluates version constraints against them. parseVersion turns a text
 * into nested lists of numbers and qualifiers with meaningless trailing parts removed, and
 * compareVersions walks two such trees side by side. VersionConstraint::parse sorts a constraint
 * into a kind, which contains, exactVersion and allBelow then switch on or test. The "latest"
 * kinds name no version by themselves: resolvedAgainst turns them into a range holding one
 * version, and it needs the list of versions to do so.
 */
#include "resolver/Version.hpp"

#include <cctype>
#include <functional>
#include <memory>

namespace resolver {

namespace {

// One element of a parsed version: a number, a qualifier, or a nested list (after "-" or a change between
// digits and letters).
struct Item {
  enum class Kind { Int, Str, List } kind;
  std::string text;  // Int: digits without leading zeros; Str: the qualifier
  std::vector<Item> list;

  // Null items equal a missing element, which lets normalize drop them: zero, the empty qualifier
  // of a plain release, and a list with nothing left in it.
  bool isNull() const {
    switch (kind) {
      case Kind::Int: return text == "0" || text.empty();
      case Kind::Str: return text.empty();
      case Kind::List: return list.empty();
    }
    return false;
  }
};

// Numbers stay text, so a long run of digits cannot overflow. "007" becomes "7", and the last
// digit is kept even when it is zero: "000" becomes "0". compareInt relies on this form.
Item intItem(std::string_view digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return Item{Item::Kind::Int, std::string(digits.substr(i)), {}};
}

// The one-letter short forms count just before a digit: "1a1" holds "alpha", while the "a" of
// "1-a" stays an unknown qualifier. Expects lower case, which parseVersion provides.
Item strItem(std::string s, bool followedByDigit) {
  if (followedByDigit && s.size() == 1) {
    if (s == "a") s = "alpha";
    else if (s == "b") s = "beta";
    else if (s == "m") s = "milestone";
  }
  if (s == "ga" || s == "final" || s == "release") s = "";
  else if (s == "cr") s = "rc";
  return Item{Item::Kind::Str, std::move(s), {}};
}

// Walks from the end, dropping null items and stepping over non-empty lists, until it meets a
// number or qualifier that counts. "1.0.0-foo" thus loses both zeros although the list with "foo"
// follows them, and equals "1-foo".
void normalize(std::vector<Item>& list) {
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].isNull()) list.erase(list.begin() + static_cast<long>(i));
    else if (list[i].kind != Item::Kind::List) break;
  }
}

// "1.0-rc2" is read as [1, 0, [rc, [2]]]: the "-" opens one list and the change from letters to a
// digit another. Normalising removes the 0 and leaves [1, [rc, [2]]]. An empty text gives an empty
// list, and so does "0".
std::vector<Item> parseVersion(std::string_view text) {
  std::string s;
  for (char c : text) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<Item> root;
  std::vector<std::vector<Item>*> stack{&root};
  auto current = [&]() -> std::vector<Item>& { return *stack.back(); };
  auto item = [&](std::size_t from, std::size_t to, bool digit, bool nextIsDigit) {
    std::string part = s.substr(from, to - from);
    current().push_back(digit ? intItem(part) : strItem(part, nextIsDigit));
  };
  // Comparing and freeing nested lists recurses: past this depth (never reached by a real version) the
  // rest of the version stays in the innermost list.
  constexpr std::size_t kMaxNesting = 64;
  auto sublist = [&]() {
    if (stack.size() >= kMaxNesting) return;
    current().push_back(Item{Item::Kind::List, {}, {}});
    stack.push_back(&current().back().list);
  };
  // Sub-lists are built in place; pointers into vectors stay valid because each list only grows at its
  // end while it is the innermost one.
  bool digit = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.') {
      // An empty part counts as zero: "1..2" reads as 1, 0, 2.
      if (i == start) current().push_back(intItem("0"));
      else item(start, i, digit, false);
      start = i + 1;
    } else if (c == '-') {
      if (i == start) current().push_back(intItem("0"));
      else item(start, i, digit, false);
      start = i + 1;
      sublist();
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // The flag still describes the part before the last separator, so i > start is needed: at
      // the first character of a part there is nothing to store yet, and in "a.1" no list may open
      // before the 1.
      if (!digit && i > start) {
        item(start, i, false, true);
        start = i;
        sublist();
      }
      digit = true;
    } else {
      if (digit && i > start) {
        item(start, i, true, false);
        start = i;
        sublist();
      }
      digit = false;
    }
  }
  if (s.size() > start) item(start, s.size(), digit, false);
  // Normalise innermost lists first.
  std::function<void(std::vector<Item>&)> norm = [&](std::vector<Item>& l) {
    for (auto& it : l)
      if (it.kind == Item::Kind::List) norm(it.list);
    // Runs after the inner lists because one of them may just have become empty: "1-0" goes from
    // [1, [0]] to [1, []] and then to [1].
    normalize(l);
  };
  norm(root);
  return root;
}

// The position in the table is the rank. The empty string, a plain release, stands above
// "snapshot" and below "sp"; unknown qualifiers share rank 7, above them all, and are handed back
// for compareStr to order by text.
int qualifierRank(const std::string& q, std::string& unknown) {
  static const char* known[] = {"alpha", "beta", "milestone", "rc", "snapshot", "", "sp"};
  for (int i = 0; i < 7; ++i)
    if (q == known[i]) return i;
  unknown = q;
  return 7;
}

int compareStr(const std::string& a, const std::string& b) {
  std::string ua, ub;
  int ra = qualifierRank(a, ua), rb = qualifierRank(b, ub);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 7) return ua < ub ? -1 : ua > ub ? 1 : 0;
  return 0;
}

// Without leading zeros the longer number is the larger one, so "10" beats "9"; plain text order
// is right once the lengths match.
int compareInt(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

int compareItem(const Item* a, const Item* b);

// The shorter list is padded with null. compareItem takes null just on its right side, so a gap on
// the left is compared the other way round and the sign flipped.
int compareList(const std::vector<Item>& a, const std::vector<Item>& b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Item* x = i < a.size() ? &a[i] : nullptr;
    const Item* y = i < b.size() ? &b[i] : nullptr;
    int c = x ? compareItem(x, y) : -compareItem(y, x);
    if (c != 0) return c;
  }
  return 0;
}

// a is never null; b may be (a missing element).
int compareItem(const Item* a, const Item* b) {
  using K = Item::Kind;
  if (!b) {
    switch (a->kind) {
      case K::Int: return a->isNull() ? 0 : 1;
      // A missing element counts as a plain release, which puts "1-rc" before "1" and "1-sp" after
      // it.
      case K::Str: return compareStr(a->text, "");
      // The first element decides for the whole list: in "1-rc2" against "1" that is "rc", so the
      // result is lower.
      case K::List: return a->list.empty() ? 0 : compareItem(&a->list[0], nullptr);
    }
  }
  if (a->kind == K::Int) {
    if (b->kind == K::Int) return compareInt(a->text, b->text);
    return 1;  // numbers come after qualifiers and lists
  }
  if (a->kind == K::Str) {
    if (b->kind == K::Int) return -1;
    if (b->kind == K::Str) return compareStr(a->text, b->text);
    return -1;  // qualifiers come before lists
  }
  if (b->kind == K::Int) return -1;
  if (b->kind == K::Str) return 1;
  return compareList(a->list, b->list);
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// "[1.0,2.0),[3.0]" gives two intervals, the second with equal bounds. One malformed interval
// discards the whole text, so no constraint is ever half understood.
std::optional<std::vector<VersionInterval>> parseRanges(const std::string& s) {
  std::vector<VersionInterval> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ',' || s[i] == ' ') {
      ++i;
      continue;
    }
    if (s[i] != '[' && s[i] != '(') return std::nullopt;
    std::size_t close = s.find_first_of("])", i);
    if (close == std::string::npos) return std::nullopt;
    std::string inner = s.substr(i + 1, close - i - 1);
    VersionInterval iv;
    iv.lowerInclusive = s[i] == '[';
    iv.upperInclusive = s[close] == ']';
    std::size_t comma = inner.find(',');
    if (comma == std::string::npos) {
      std::string v = trim(inner);
      // A single version needs square brackets on both sides: "(1.5]" would exclude the one
      // version it names.
      if (v.empty() || !iv.lowerInclusive || !iv.upperInclusive) return std::nullopt;
      iv.lower = iv.upper = v;
    } else {
      std::string lo = trim(inner.substr(0, comma)), hi = trim(inner.substr(comma + 1));
      if (hi.find(',') != std::string::npos) return std::nullopt;
      // An absent bound stays unset and means no limit on that side, as in "[1.0,)".
      if (!lo.empty()) iv.lower = lo;
      if (!hi.empty()) iv.upper = hi;
    }
    out.push_back(iv);
    i = close + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  int c = compareList(parseVersion(a), parseVersion(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool VersionInterval::contains(std::string_view v) const {
  if (lower) {
    int c = compareVersions(v, *lower);
    if (c < 0 || (c == 0 && !lowerInclusive)) return false;
  }
  if (upper) {
    int c = compareVersions(v, *upper);
    if (c > 0 || (c == 0 && !upperInclusive)) return false;
  }
  return true;
}

// Text that fits no form, and a bracketed text that parseRanges rejects, keeps the kind that c
// started with. A lone "+" is too short for a prefix and falls in that group too.
VersionConstraint VersionConstraint::parse(std::string_view text) {
  VersionConstraint c;
  c.text_ = trim(text);
  const std::string& s = c.text_;
  if (s == "latest.release" || s == "latest.stable" || s == "RELEASE") {
    c.kind_ = Kind::LatestRelease;
  } else if (s == "latest.integration" || s == "LATEST") {
    c.kind_ = Kind::LatestIntegration;
  } else if (!s.empty() && (s.front() == '[' || s.front() == '(')) {
    if (auto ranges = parseRanges(s)) {
      c.kind_ = Kind::Range;
      c.intervals_ = *ranges;
    }
  } else if (s.size() > 1 && s.back() == '+') {
    c.kind_ = Kind::Prefix;
    c.prefix_ = s.substr(0, s.size() - 1);
    while (!c.prefix_.empty() && (c.prefix_.back() == '.' || c.prefix_.back() == '-')) c.prefix_.pop_back();
  }
  return c;
}

bool VersionConstraint::contains(std::string_view v) const {
  switch (kind_) {
    // Equal in order, not in spelling: "1.0" also accepts "1".
    case Kind::Plain: return compareVersions(v, text_) == 0;
    case Kind::Range:
      for (const auto& iv : intervals_)
        if (iv.contains(v)) return true;
      return false;
    case Kind::Prefix:
      // Compared as text up to a separator, so "1.2+" takes "1.2.3" and "1.2-rc" but not "1.20".
      // An empty prefix accepts anything.
      return prefix_.empty() || v == prefix_ ||
             (v.size() > prefix_.size() && v.substr(0, prefix_.size()) == prefix_ &&
              (v[prefix_.size()] == '.' || v[prefix_.size()] == '-'));
    case Kind::LatestRelease: return v.find("SNAPSHOT") == std::string_view::npos;
    case Kind::LatestIntegration: return true;
  }
  return false;
}

std::optional<std::string> VersionConstraint::exactVersion() const {
  // The bounds must match as text. "[1.5]" and "[1.5,1.5]" qualify, while a plain "1.5" gives
  // none.
  if (kind_ == Kind::Range && intervals_.size() == 1 && intervals_[0].lower && intervals_[0].upper &&
      intervals_[0].lowerInclusive && intervals_[0].upperInclusive && *intervals_[0].lower == *intervals_[0].upper)
    return intervals_[0].lower;
  return std::nullopt;
}

// True when no version the constraint allows can reach v; when that cannot be shown, the answer is
// false.
bool VersionConstraint::allBelow(std::string_view v) const {
  switch (kind_) {
    case Kind::Plain: return compareVersions(text_, v) < 0;
    case Kind::Range:
      if (intervals_.empty()) return false;
      for (const auto& iv : intervals_) {
        if (!iv.upper) return false;
        int c = compareVersions(*iv.upper, v);
        // An exclusive upper bound may equal v: "[1,2)" lies below 2, "[1,2]" does not.
        if (c > 0 || (c == 0 && iv.upperInclusive)) return false;
      }
      return true;
    case Kind::Prefix: {
      // "1.2+" allows 1.2, 1.2.x and 1.2-x: all below 1.3.
      std::size_t digits = prefix_.size();
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(prefix_[digits - 1]))) --digits;
      // Without a final number there is no next prefix to build. The cap of 18 digits keeps stoull
      // and the added 1 within 64 bits.
      if (digits == prefix_.size() || prefix_.size() - digits > 18) return false;
      // The last number is raised as a number, so "1.9" gives "1.10" and not "2.0".
      std::string next = prefix_.substr(0, digits) + std::to_string(std::stoull(prefix_.substr(digits)) + 1);
      return compareVersions(v, next) >= 0;
    }
    case Kind::LatestRelease:
    case Kind::LatestIntegration: return false;
  }
  return false;
}

// The answer is a closed range from the best version to itself, so exactVersion returns that
// version. With no candidate the range has no intervals and contains accepts nothing. Other kinds
// come back unchanged.
VersionConstraint VersionConstraint::resolvedAgainst(const std::vector<std::string>& listed,
                                                     const std::string& release) const {
  if (kind_ != Kind::LatestRelease && kind_ != Kind::LatestIntegration) return *this;
  std::optional<std::string> best;
  auto consider = [&](const std::string& v) {
    if (v.empty() || (kind_ == Kind::LatestRelease && v.find("SNAPSHOT") != std::string::npos)) return;
    // A tie keeps the spelling seen first: with "1.0" listed, a release of "1" does not replace
    // it.
    if (!best || compareVersions(v, *best) > 0) best = v;
  };
  for (const auto& v : listed) consider(v);
  consider(release);
  VersionConstraint c;
  c.kind_ = Kind::Range;
  c.text_ = text_;
  if (best) c.intervals_.push_back(VersionInterval{best, best, true, true});
  return c;
}

}  // namespace resolver
