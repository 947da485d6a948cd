#pragma once
// What the path from the root to a node of the dependency graph brings along: the exclusions of the
// dependencies above it and the dependency management of the modules above it (the nearer the root, the
// stronger). Contexts are interned, so that equal ones reached by different paths are walked once; and a
// context can be narrowed to what matters below a module (the exclusions and managed keys that name a
// module that can appear there), so that paths that differ only in what they say about absent modules
// share one walk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "resolver/ModuleStore.hpp"

namespace resolver {

// Module names ("group:artifact") and exclusion patterns as small numbers.
class WalkNames {
 public:
  struct Pattern {
    std::string group, artifact;  // "*" or empty: any
    int module = -1;              // the one module it names; -1 for a wildcard
    bool matches(const std::string& g, const std::string& a) const {
      return (group.empty() || group == "*" || group == g) && (artifact.empty() || artifact == "*" || artifact == a);
    }
  };

  int module(const std::string& group, const std::string& artifact);
  const std::pair<std::string, std::string>& moduleName(int id) const { return modules_[static_cast<std::size_t>(id)]; }
  int moduleCount() const { return static_cast<int>(modules_.size()); }

  int pattern(const std::string& group, const std::string& artifact);
  int pattern(const Exclusion& e) { return pattern(e.group, e.artifact); }
  const Pattern& patternAt(int id) const { return patterns_[static_cast<std::size_t>(id)]; }
  bool matches(int pattern, int module) const;

  // Dependency management keys (group:artifact:type:classifier) and the module each names.
  int key(const std::string& key, const std::string& group, const std::string& artifact);
  int keyModule(int key) const { return keyModules_[static_cast<std::size_t>(key)]; }

 private:
  std::unordered_map<std::string, int> moduleIds_, patternIds_, keyIds_;
  std::vector<std::pair<std::string, std::string>> modules_;
  std::vector<Pattern> patterns_;
  std::vector<int> keyModules_;
};

// The modules that the POMs read so far depend on (every version together), and from that the modules
// that can appear below each one. Grows over the walks of one resolution; a superset of what a walk
// meets, which is all that narrowing a context needs.
class ModuleGraph {
 public:
  // Records what a module's POM depends on (runtime scopes, optional ones included, and a relocation);
  // read only once narrowing asks.
  void record(const std::string& group, const std::string& artifact, const Project& project);
  // Takes in what was recorded since; the generation changes whenever the answers of `below` may have.
  std::size_t refresh(WalkNames& names);
  // Whether a module matching `pattern` can appear below `module`, as of the last refresh.
  bool below(const WalkNames& names, int module, int pattern) const;

 private:
  void recompute(int moduleCount);
  void addPending(WalkNames& names);

  std::vector<std::vector<int>> edges_;
  std::unordered_set<std::uint64_t> edgeSet_;
  std::unordered_set<const Project*> recorded_;
  struct Pending {
    const Project* project;
    std::string group, artifact;
  };
  std::vector<Pending> pending_;
  bool dirty_ = false;
  std::size_t generation_ = 0;
  std::vector<int> componentOf_;                       // per module
  std::vector<std::vector<std::uint64_t>> belowBits_;  // per strongly connected component
};

class WalkContexts {
 public:
  // A managed entry as it applies to the dependencies below: version (maybe empty) and exclusions.
  struct Override {
    std::string version;
    std::vector<int> exclusions;  // pattern ids, sorted
    bool operator==(const Override&) const = default;
  };
  using Overrides = std::vector<std::pair<int, int>>;  // key id -> override id, by key id

  struct Context {
    int overrides = 0;
    std::vector<int> exclusions;  // pattern ids, sorted
  };

  WalkContexts(WalkNames& names, ModuleGraph& graph);

  const Context& get(int id) const { return contexts_[static_cast<std::size_t>(id)]; }
  const Override& override(int id) const { return overrides_[static_cast<std::size_t>(id)]; }

  bool excludes(int ctx, const std::string& group, const std::string& artifact) const;
  // The override of a dependency management key in a context, if any.
  const Override* overrideOf(int ctx, const std::string& key, const std::string& group, const std::string& artifact);

  // The context of a dependency of a node in `ctx` whose module has `management`, reached through a
  // dependency that excludes `exclusions` (pattern ids).
  int child(int ctx, const Management& management, std::vector<int> exclusions);

  // The context that does what `ctx` does, as one: without the exclusions that another covers, the
  // overrides of modules that it excludes, the override exclusions that it makes anyway and the
  // overrides that do nothing. Paths that build the same effect in different orders (round a cycle,
  // typically) then meet in one context.
  int byEffect(int ctx);

  // `ctx` without the exclusions and overrides that name no module that can appear below `module`, as
  // by byEffect; the patterns left out are added to `dropped` (sorted).
  int narrowed(int ctx, int module, std::vector<int>& dropped);

 private:
  int intern(Context c);
  // What normalizing needs to know of a set of overrides: the modules they name (sorted), and whether
  // any has exclusions, or neither a version nor exclusions.
  struct OverridesFacts {
    std::vector<int> modules;
    bool exclusions = false, empties = false;
  };
  const OverridesFacts& factsOf(int overridesId);
  bool mayNormalize(const Context& c);
  Context normalized(const Context& c);
  bool covers(int wide, int narrow) const;
  std::vector<int> uncovered(const std::vector<int>& patterns, const std::vector<int>& also) const;
  int internOverrides(Overrides o);
  int internOverride(Override o);
  int merged(int overrides, const Management& management);
  const Overrides& converted(const Management& management);

  struct VectorHash {
    std::size_t operator()(const std::vector<int>& v) const;
    std::size_t operator()(const Overrides& v) const;
  };

  WalkNames& names_;
  ModuleGraph& graph_;
  std::vector<Context> contexts_;
  // Overrides id first, then exclusions.
  std::unordered_map<std::vector<int>, int, VectorHash> contextIds_;
  std::vector<int> byEffect_;  // by context id; -1 until asked
  std::vector<Overrides> overrideSets_;
  std::unordered_map<Overrides, int, VectorHash> overrideSetIds_;
  std::vector<std::optional<OverridesFacts>> overrideFacts_;  // by overrides id, once asked
  std::vector<Override> overrides_;
  std::map<std::pair<std::string, std::vector<int>>, int> overrideIds_;
  std::map<const Management*, Overrides> convertedManagement_;
  std::map<std::pair<int, const Management*>, int> mergeMemo_;
  struct Narrowing {
    std::size_t generation;
    int ctx;
    std::vector<int> dropped;
  };
  std::map<std::pair<int, int>, Narrowing> narrowMemo_;
};

}  // namespace resolver
