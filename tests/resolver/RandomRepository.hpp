#pragma once
// Small random Maven repositories for property tests: a model that a reference resolver reads directly,
// written to disk as POMs, metadata and jars for the real one, and shown as a readable listing.
//
// Every module is in group "g": libraries m0..m5 at some of the versions 1.0, 1.1, 2.0, 3.0, parent POMs
// p0 and p1 (p1's parent is p0), BOMs bom0 and bom1 (bom1 imports bom0), and the root g:root:1.0.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace resolvertest {

struct ModelDependency {
  std::string artifact;    // group g
  std::string version;     // plain, a range, "1.+", "latest.release", "${v}", or empty
  std::string scope;       // empty, compile, runtime, test, provided; import for a BOM
  std::string type;        // empty or pom
  std::string classifier;  // empty or natives
  bool optional = false;
  std::vector<std::pair<std::string, std::string>> exclusions;  // group, artifact ("*" for any)
};

struct ModelPom {
  std::string artifact, version;
  std::optional<std::pair<std::string, std::string>> parent;  // artifact, version
  bool writeGroup = true, writeVersion = true;                // false: inherited from the parent
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<ModelDependency> dependencies;
  std::vector<ModelDependency> management;
  std::optional<std::pair<std::string, std::string>> relocation;  // artifact, version (empty: the same)
  std::string packaging;                                          // empty, jar, pom, bundle
  bool jar = false, nativesJar = false;
};

struct ModelRepository {
  std::vector<ModelPom> poms;
  std::vector<std::pair<std::string, std::vector<std::string>>> metadata;  // artifact, listed versions
  std::string rootVersion = "1.0";

  const ModelPom* find(const std::string& artifact, const std::string& version) const;
  const std::vector<std::string>* listed(const std::string& artifact) const;
  // A readable form: one module a line, with what it declares.
  std::string listing() const;
  void write(const std::filesystem::path& root) const;
};

// A small deterministic generator (the same repository for a seed on every platform).
class ModelRandom {
 public:
  explicit ModelRandom(std::uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  std::uint64_t next();
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
  }

 private:
  std::uint64_t state_;
};

ModelRepository randomRepository(std::uint64_t seed);

}  // namespace resolvertest
