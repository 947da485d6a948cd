#pragma once
// The modules of one resolution: POMs fetched from the first repository that has them (downloads started
// ahead, in parallel, as soon as a module is known), their effective form (parents, properties, profiles,
// dependency management with BOM imports, relocation) and the version listings of maven-metadata.xml.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "resolver/Cache.hpp"
#include "resolver/Pom.hpp"

namespace resolver {

struct Managed {
  std::string version, scope;
  std::vector<Exclusion> exclusions;
  bool operator==(const Managed&) const = default;
};

// Whether a dependency of the scope is on the class path, so that the walk follows it (none: compile).
inline bool isScopeFollowed(const std::string& scope) {
  return scope.empty() || scope == "compile" || scope == "runtime";
}

// A dependency of an effective POM, interpolated.
struct Dependency {
  std::string group, artifact, version, scope, type, classifier;
  bool optional = false;
  std::vector<Exclusion> exclusions;
  std::string module() const { return group + ":" + artifact; }
  // The identity that dependency management uses: group, artifact, type and classifier.
  std::string key() const { return group + ":" + artifact + ":" + (type.empty() ? "jar" : type) + ":" + classifier; }
};

// Dependency management, one entry per key (group, artifact, type, classifier). Shared between the
// modules whose management comes out the same (all the children of one parent, typically).
struct Management {
  std::vector<std::pair<std::string, Managed>> entries;
  std::unordered_map<std::string, std::size_t> index;
  const Managed* find(const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &entries[it->second].second;
  }
  // Adds an entry, in the order of a module's POMs and BOMs: the first entry for a key applies whole, so
  // a later one adds nothing, unless both come from one POM's list (the entries from index `list` on):
  // then the key takes the version and the scope from the first that has one, and the exclusions of both.
  void add(const std::string& key, const Managed& m, std::size_t list = SIZE_MAX) {
    auto [it, fresh] = index.emplace(key, entries.size());
    if (fresh) {
      entries.emplace_back(key, m);
      return;
    }
    if (it->second < list) return;
    Managed& known = entries[it->second].second;
    if (known.version.empty()) known.version = m.version;
    if (known.scope.empty()) known.scope = m.scope;
    for (const auto& e : m.exclusions)
      if (std::find(known.exclusions.begin(), known.exclusions.end(), e) == known.exclusions.end())
        known.exclusions.push_back(e);
  }
};

// An effective POM.
struct Project {
  Coordinates id;
  std::optional<std::string> packaging;
  std::vector<Dependency> dependencies;               // in POM order, profiles first, parents last
  std::shared_ptr<const Management> management;  // never null
  std::optional<Coordinates> relocation;
  Repository repository;  // where the POM was found; its artifacts come from there too
  std::string pomUrl;     // shown form
};

// The coordinates of a dependency as they become path segments: UnsafePathError naming the value and the
// POM it came from (source) for one that could leave its repository or the cache.
void requireSafeDependency(const Dependency& d, const std::string& source);

// The path of a module's file in a Maven repository: group/as/path/artifact/version/name. UnsafePathError
// for names that would leave their folders.
std::string modulePath(const Coordinates& id, const std::string& fileName);

class ModuleStore {
 public:
  ModuleStore(FileCache& cache, std::vector<Repository> repositories, ResolveOptions options);
  ~ModuleStore();  // waits for the downloads it started

  // Starts fetching a POM (and, once it is there, its parent and its BOMs) in the background. The depth
  // counts the parents and imports above a module that the resolution asked for.
  void prefetch(const Coordinates& id, std::size_t depth = 0);
  // The effective POM. ResolutionError when no repository has it, it is malformed, or its parents or
  // imports form a cycle.
  const Project& project(const Coordinates& id);

  // Starts fetching the version listings of a module.
  void prefetchVersions(const std::string& group, const std::string& artifact);
  // The versions that the repositories list for a module (all repositories together), and the listed
  // release.
  struct Versions {
    std::vector<std::string> versions;
    std::string release;
  };
  const Versions& versions(const std::string& group, const std::string& artifact);

  const std::vector<Repository>& repositories() const { return repositories_; }
  FileCache& cache() { return cache_; }

 private:
  struct Raw {
    std::optional<Pom> pom;
    Repository repository;
    std::string url;
    std::vector<std::string> tried;  // "<url> (<reason>)" for each repository without it
  };
  std::shared_future<std::shared_ptr<const Raw>> raw(const Coordinates& id, std::size_t depth = 0);
  std::shared_ptr<const Raw> fetchRaw(const Coordinates& id);
  // The POM without a download when the cache can answer at once; none otherwise.
  std::optional<std::shared_ptr<const Raw>> cachedRaw(const Coordinates& id);
  std::shared_ptr<const Raw> readRaw(const Coordinates& id, const Repository& repo, const std::string& url,
                                     const std::filesystem::path& file, std::vector<std::string> tried);
  void prefetchNeeds(const Raw& raw, std::size_t depth);
  std::shared_ptr<const Versions> fetchVersions(const std::string& group, const std::string& artifact, bool cachedOnly);
  const Project& compute(const Coordinates& id);

  FileCache& cache_;
  std::vector<Repository> repositories_;
  ResolveOptions options_;

  std::mutex mutex_;
  std::map<Coordinates, std::shared_future<std::shared_ptr<const Raw>>> raws_;
  std::map<std::string, std::shared_future<std::shared_ptr<const Versions>>> listings_;
  std::size_t pendingJobs_ = 0;
  std::condition_variable jobsDone_;
  std::atomic<bool> closing_{false};

  std::map<Coordinates, std::unique_ptr<Project>> projects_;
  std::vector<Coordinates> computing_;  // the chain of imports being computed, to find cycles
  // Management by what it is made of (each POM's interpolated entries, the module's first).
  std::unordered_map<std::string, std::shared_ptr<const Management>> managements_;
};

}  // namespace resolver
