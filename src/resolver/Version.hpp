#pragma once
// Maven's version ordering and the version constraints of POMs: plain versions, ranges ("[1,2)", "(,1]",
// "[1,]", unions "[1,2),[3,)"), prefixes ("1.2+") and latest.release / latest.integration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resolver {

// Negative, zero or positive, in Maven's order ("1.0-alpha" < "1.0" == "1.0.0" < "1.0-sp" < "1.0.1").
int compareVersions(std::string_view a, std::string_view b);

struct VersionInterval {
  std::optional<std::string> lower, upper;  // none: unbounded
  bool lowerInclusive = false, upperInclusive = false;
  bool contains(std::string_view v) const;
};

class VersionConstraint {
 public:
  enum class Kind { Plain, Range, Prefix, LatestRelease, LatestIntegration };

  // ResolutionError-free: a text that is no valid range is taken as a plain version.
  static VersionConstraint parse(std::string_view text);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  bool isPlain() const { return kind_ == Kind::Plain; }
  // Whether a version satisfies it (a plain version is satisfied by itself only).
  bool contains(std::string_view v) const;
  // The only version a range allows, for "[1.0]".
  std::optional<std::string> exactVersion() const;
  // Whether every version it allows is below v. A prefix "1.2+" allows versions below 1.3; latest.* allow
  // nothing until resolved against a listing.
  bool allBelow(std::string_view v) const;
  // latest.release / latest.integration as the one version of a listing that they stand for (the highest
  // release, the highest version), keeping their text; nothing when the listing has none. Other kinds
  // stay as they are.
  VersionConstraint resolvedAgainst(const std::vector<std::string>& listed, const std::string& release) const;

 private:
  Kind kind_ = Kind::Plain;
  std::string text_;
  std::vector<VersionInterval> intervals_;
  std::string prefix_;
};

}  // namespace resolver
