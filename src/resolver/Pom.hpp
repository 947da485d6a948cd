#pragma once
// A POM as written (nothing inherited, nothing interpolated), read with pugixml.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace resolver {

struct Exclusion {
  std::string group;     // "*" or empty: any
  std::string artifact;  // "*" or empty: any
  bool matches(const std::string& g, const std::string& a) const {
    return (group.empty() || group == "*" || group == g) && (artifact.empty() || artifact == "*" || artifact == a);
  }
  auto operator<=>(const Exclusion&) const = default;
};

struct PomDependency {
  std::string group, artifact, version, scope, type, classifier, optional;
  std::vector<Exclusion> exclusions;
};

struct Coordinates {
  std::string group, artifact, version;
  std::string text() const { return group + ":" + artifact + ":" + version; }
  auto operator<=>(const Coordinates&) const = default;
};

// The coordinates of a version of the module that a "group:artifact" text names (as Dependency::module()
// writes it).
inline Coordinates coordinatesOf(std::string_view module, std::string version) {
  const std::size_t colon = module.find(':');
  return Coordinates{std::string(module.substr(0, colon)), std::string(module.substr(colon + 1)), std::move(version)};
}

struct PropertyCondition {
  std::string name, value;
  bool hasValue = false;
};

struct OsCondition {
  std::string name, family, arch, version;
};

struct Profile {
  std::string id;
  bool activeByDefault = false;
  std::vector<PropertyCondition> properties;
  std::optional<OsCondition> os;
  std::optional<std::string> jdk;
  bool unsupportedCondition = false;  // a file condition, which cannot hold here
  std::vector<std::pair<std::string, std::string>> propertyValues;
  std::vector<PomDependency> dependencies;
  std::vector<PomDependency> management;
};

struct Pom {
  std::optional<Coordinates> parent;
  std::string group, artifact, version;  // empty when inherited
  std::optional<std::string> packaging;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<PomDependency> dependencies;
  std::vector<PomDependency> management;
  std::vector<Profile> profiles;
  std::optional<Coordinates> relocation;  // fields empty when they keep the module's own
};

// Parses a POM; ResolutionError "Malformed POM <source>: <problem>" for a text that is not one.
Pom parsePom(std::string_view text, const std::string& source);

}  // namespace resolver
