#include "resolver/Resolution.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/Text.hpp"
#include "resolver/Url.hpp"
#include "resolver/Version.hpp"

namespace resolver {

namespace {

using Overrides = std::map<std::string, Managed>;

// What the path from the root to a node brings: exclusions of the dependencies above it and the dependency
// management of the modules above it (the nearer the root, the stronger). Interned, so that equal contexts
// reached by different paths are walked once.
class Contexts {
 public:
  Contexts() {
    overrides_.emplace_back();
    contexts_.push_back({0, {}});
  }

  struct Context {
    int overrides;
    std::vector<Exclusion> exclusions;  // sorted, unique
  };

  const Context& get(int id) const { return contexts_[static_cast<std::size_t>(id)]; }
  const Overrides& overrides(int id) const { return overrides_[static_cast<std::size_t>(id)]; }

  bool excludes(int ctx, const std::string& g, const std::string& a) const {
    for (const auto& e : get(ctx).exclusions)
      if (e.matches(g, a)) return true;
    return false;
  }

  // The context of a child of a node in `ctx` whose project is `p`, reached through a dependency that
  // excludes `extra`.
  int child(int ctx, const Project* p, const std::vector<Exclusion>& extra) {
    int ov = mergedOverrides(get(ctx).overrides, p);
    std::vector<Exclusion> ex = get(ctx).exclusions;
    ex.insert(ex.end(), extra.begin(), extra.end());
    std::sort(ex.begin(), ex.end());
    ex.erase(std::unique(ex.begin(), ex.end()), ex.end());
    std::string key = std::to_string(ov);
    for (const auto& e : ex) key += "|" + e.group + ":" + e.artifact;
    auto it = contextIds_.find(key);
    if (it != contextIds_.end()) return it->second;
    int id = static_cast<int>(contexts_.size());
    contexts_.push_back({ov, std::move(ex)});
    contextIds_.emplace(std::move(key), id);
    return id;
  }

 private:
  int mergedOverrides(int base, const Project* p) {
    const Management* management = p->management.get();
    if (management->entries.empty()) return base;
    auto memo = mergeMemo_.find({base, management});
    if (memo != mergeMemo_.end()) return memo->second;
    Overrides merged = overrides_[static_cast<std::size_t>(base)];
    bool changed = false;
    for (const auto& [key, m] : management->entries) changed |= merged.emplace(key, m).second;
    int id = base;
    if (changed) {
      std::size_t h = 0;
      for (const auto& [key, m] : merged) h = h * 1000003u ^ std::hash<std::string>()(key + "@" + m.version);
      auto& bucket = byHash_[h];
      id = -1;
      for (int candidate : bucket)
        if (overrides_[static_cast<std::size_t>(candidate)] == merged) id = candidate;
      if (id < 0) {
        id = static_cast<int>(overrides_.size());
        overrides_.push_back(std::move(merged));
        bucket.push_back(id);
      }
    }
    mergeMemo_.emplace(std::make_pair(base, management), id);
    return id;
  }

  std::deque<Overrides> overrides_;
  std::unordered_map<std::size_t, std::vector<int>> byHash_;
  std::map<std::pair<int, const Management*>, int> mergeMemo_;
  std::deque<Context> contexts_;
  std::unordered_map<std::string, int> contextIds_;
};

struct Node {
  Dependency dep;  // version: the constraint it was reached with
  int ctx = 0;
  bool root = false;
};

std::string describeConstraints(const std::vector<VersionConstraint>& cs) {
  std::string s;
  for (const auto& c : cs) s += (s.empty() ? "" : ", ") + c.text();
  return s;
}

class Walk {
 public:
  Walk(ModuleStore& store, const std::map<std::string, std::string>& pinned) : store_(store), pinned_(pinned) {}

  std::vector<ResolvedModule> order;
  std::map<std::string, std::string> used;                         // module -> version walked with
  std::map<std::string, std::vector<VersionConstraint>> constraints;  // module -> every constraint seen

  void run(const std::vector<Dependency>& roots) {
    std::vector<Node> frontier;
    for (const auto& r : roots) {
      frontier.push_back(Node{r, 0, true});
      addConstraint(r);
    }
    while (!frontier.empty()) {
      // Every POM of this level is requested before any is waited for.
      for (const auto& n : frontier) store_.prefetch(Coordinates{n.dep.group, n.dep.artifact, versionOf(n.dep)});
      std::vector<Node> next;
      for (const auto& n : frontier) expand(n, next);
      frontier = std::move(next);
    }
  }

  std::string reconcile(const std::string& module) {
    const auto& cs = constraints.at(module);
    std::size_t colon = module.find(':');
    std::string group = module.substr(0, colon), artifact = module.substr(colon + 1);
    std::optional<std::string> bestPlain;
    std::vector<const VersionConstraint*> dynamic;
    for (const auto& c : cs) {
      if (c.isPlain()) {
        if (!bestPlain || compareVersions(c.text(), *bestPlain) > 0) bestPlain = c.text();
      } else {
        dynamic.push_back(&c);
      }
    }
    if (dynamic.empty()) return *bestPlain;
    auto allow = [&](const std::string& v) {
      for (const auto* c : dynamic)
        if (!c->contains(v)) return false;
      return true;
    };
    if (bestPlain) {
      if (allow(*bestPlain)) return *bestPlain;
      for (const auto* c : dynamic)
        if (c->allBelow(*bestPlain))
          throw ResolutionError("Conflicting versions of " + module + ": " + *bestPlain + " is above the range " +
                                c->text() + " (constraints: " + describeConstraints(cs) + ")");
    }
    std::vector<std::string> candidates;
    for (const auto* c : dynamic)
      if (auto e = c->exactVersion()) candidates.push_back(*e);
    bool onlyExact = true;
    for (const auto* c : dynamic) onlyExact = onlyExact && c->exactVersion().has_value();
    if (!onlyExact || candidates.empty()) {
      const ModuleStore::Versions& listed = store_.versions(group, artifact);
      candidates.insert(candidates.end(), listed.versions.begin(), listed.versions.end());
      bool wantsRelease = false;
      for (const auto* c : dynamic) wantsRelease |= c->kind() == VersionConstraint::Kind::LatestRelease;
      if (wantsRelease && !listed.release.empty()) candidates.push_back(listed.release);
    }
    std::optional<std::string> best;
    for (const auto& v : candidates)
      if (allow(v) && (!best || compareVersions(v, *best) > 0)) best = v;
    if (!best)
      throw ResolutionError("No version of " + module + " satisfies " + describeConstraints(cs) +
                            (candidates.empty() ? " (the repositories list no versions)" : ""));
    return *best;
  }

 private:
  void addConstraint(const Dependency& d) {
    VersionConstraint c = VersionConstraint::parse(d.version);
    if (!c.isPlain()) store_.prefetchVersions(d.group, d.artifact);
    constraints[d.module()].push_back(std::move(c));
  }

  // The version a module is walked with: pinned by an earlier walk, else reconciled from what is known
  // now, and then the same for the rest of this walk.
  std::string versionOf(const Dependency& d) {
    std::string module = d.module();
    auto u = used.find(module);
    if (u != used.end()) return u->second;
    auto p = pinned_.find(module);
    std::string v = p != pinned_.end() ? p->second : reconcile(module);
    used.emplace(module, v);
    return v;
  }

  void expand(const Node& n, std::vector<Node>& next) {
    const std::string version = versionOf(n.dep);
    Coordinates id{n.dep.group, n.dep.artifact, version};
    const std::string type = n.dep.type.empty() ? "jar" : n.dep.type;
    const std::string emitKey = n.dep.module() + ":" + type + ":" + n.dep.classifier;
    const Project& p = store_.project(id);
    if (emitted_.insert(emitKey).second) order.push_back(ResolvedModule{id, type, n.dep.classifier, &p});
    if (!expanded_.insert({emitKey, n.ctx}).second) return;

    if (p.relocation) {
      Dependency target = n.dep;
      target.group = p.relocation->group;
      target.artifact = p.relocation->artifact;
      target.version = p.relocation->version;
      requireSafeGroup(target.group);
      requireSafeSegment(target.artifact, "artifact id");
      addConstraint(target);
      next.push_back(Node{target, n.ctx, n.root});
      return;
    }
    const Overrides& inherited = contexts_.overrides(contexts_.get(n.ctx).overrides);
    for (const auto& d : p.dependencies) {
      const std::string key = d.key();
      const Managed* own = p.management->find(key);
      auto inh = inherited.find(key);
      std::string scope = d.scope;
      if (scope.empty() && own) scope = own->scope;
      if (!scope.empty() && scope != "compile" && scope != "runtime") continue;
      if (d.optional && !n.root) continue;
      if (contexts_.excludes(n.ctx, d.group, d.artifact)) continue;
      Dependency child = d;
      child.scope = scope;
      if (inh != inherited.end() && !inh->second.version.empty()) child.version = inh->second.version;
      else if (child.version.empty() && own) child.version = own->version;
      if (child.version.empty())
        throw ResolutionError("No version for the dependency " + d.module() + " of " + id.text() + " in " + p.pomUrl);
      requireSafeDependency(child, p.pomUrl);
      std::vector<Exclusion> excl = d.exclusions;
      if (own) excl.insert(excl.end(), own->exclusions.begin(), own->exclusions.end());
      if (inh != inherited.end()) excl.insert(excl.end(), inh->second.exclusions.begin(), inh->second.exclusions.end());
      child.exclusions = excl;
      addConstraint(child);
      next.push_back(Node{child, contexts_.child(n.ctx, &p, excl), false});
    }
  }

  ModuleStore& store_;
  const std::map<std::string, std::string>& pinned_;
  Contexts contexts_;
  std::set<std::string> emitted_;
  std::set<std::pair<std::string, int>> expanded_;
};

}  // namespace

Dependency parseModule(const std::string& text) {
  std::vector<std::string> parts;
  for (std::string_view part : platform::text::split(text, ':')) parts.emplace_back(part);
  if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || parts[2].empty())
    throw ResolutionError("Invalid module \"" + text + "\": expected group:artifact:version");
  requireSafeGroup(parts[0]);
  requireSafeSegment(parts[1], "artifact id");
  Dependency d;
  d.group = parts[0];
  d.artifact = parts[1];
  d.version = parts[2];
  return d;
}

std::vector<ResolvedModule> resolveGraph(ModuleStore& store, const std::vector<Dependency>& roots) {
  std::map<std::string, std::string> pinned;
  // A walk uses the versions that the previous one settled on; once a walk's own constraints settle on the
  // versions it used, the graph is consistent.
  for (int round = 0; round < 64; ++round) {
    Walk walk(store, pinned);
    walk.run(roots);
    std::map<std::string, std::string> settled;
    for (const auto& [module, cs] : walk.constraints) settled[module] = walk.reconcile(module);
    bool stable = true;
    for (const auto& [module, v] : walk.used)
      if (settled.at(module) != v) stable = false;
    if (stable) return walk.order;
    pinned = settled;
  }
  throw ResolutionError("The versions of the dependency graph do not settle (each choice changes the graph)");
}

}  // namespace resolver
