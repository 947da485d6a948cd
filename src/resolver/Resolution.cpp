#include "resolver/Resolution.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "platform/Text.hpp"
#include "resolver/Constraints.hpp"
#include "resolver/Url.hpp"
#include "resolver/Version.hpp"
#include "resolver/WalkContexts.hpp"

// The graph is settled by walks. A walk goes breadth first from the roots, each module at one version: the
// one the previous walk settled on, or for a module that is new, the one its constraints known so far give.
// When the constraints of a walk reconcile to the versions it used, the graph has settled; only then do a
// conflict or a module that cannot be had count as errors, so that a constraint from a module version that
// loses its own conflict constrains nothing.
//
// A node of a walk is a module in a context (what the path to it excludes and overrides). Equal contexts
// are walked once. Beyond a few contexts per module, a context is known by what it does (so that paths
// round a cycle, which add the same exclusions and overrides in other orders, come back to one they have
// seen) and narrowed to what can matter below the module, as far as the POMs read so far tell; the
// patterns left out are carried down with the node, and should one of them meet a dependency that it
// would have excluded or overridden, the walk starts again knowing more. So paths that differ only in
// what they say about modules absent below share one walk, and the cost grows with the graph instead of
// with the number of paths.

namespace resolver {

namespace {

// Walks of one round that may start again with more knowledge before narrowing is given up.
constexpr int kNarrowedAttempts = 24;
constexpr int kMaxRounds = 64;
// Nodes of one walk, and of all the walks of one resolution together.
constexpr std::size_t kMaxNodes = 100000;
constexpr std::size_t kMaxNodesInAll = 1000000;

using Versions = std::map<std::string, std::optional<std::string>>;

// Thrown inside a walk when a pattern left out of a narrowed context turns out to matter.
struct StartAgain {};

struct Item {
  Dependency dep;  // version: the constraint it was reached with
  int ctx = 0;     // the context of the path to it
  bool root = false;
  int parent = -1;  // the node it is a dependency of
};

struct Node {
  int module;
  int ctx;
  bool root;
  const Project* project = nullptr;  // once expanded
  std::vector<int> children;
  std::vector<int> dropped;  // patterns left out of a context on the way here (sorted)
};

// The dependencies a node follows (before its context excludes any), with their scope.
template <typename F>
void forEachFollowed(const Project& p, bool root, F&& f) {
  for (const auto& d : p.dependencies) {
    std::string scope = d.scope;
    if (scope.empty())
      if (const Managed* own = p.management->find(d.key())) scope = own->scope;
    if (!isScopeFollowed(scope)) continue;
    if (d.optional && !root) continue;
    f(d, scope);
  }
}

class Walk {
 public:
  Walk(ModuleStore& store, VersionRelocations& relocations, const Versions& pinned, WalkNames& names,
       ModuleGraph& graph, std::size_t exactPerModule, bool narrow, std::size_t& nodesLeft)
      : store_(store), relocations_(relocations), pinned_(pinned), names_(names), graph_(graph),
        contexts_(names, graph), exactPerModule_(exactPerModule), narrow_(narrow), nodesLeft_(nodesLeft) {}

  std::vector<ResolvedModule> order;
  Versions used;  // module -> version walked with
  std::map<std::string, ModuleConstraints> constraints;
  std::vector<std::string> modules;          // in the order they were first asked for
  std::vector<std::exception_ptr> failures;  // modules that cannot be had, in walk order

  // Walks `levels` levels below the roots (the last one's modules are asked for, not expanded); whether
  // there was more to walk below them.
  bool run(const std::vector<Dependency>& roots, std::size_t levels = SIZE_MAX) {
    std::vector<Item> frontier;
    for (const auto& r : roots) {
      frontier.push_back(Item{r, 0, true, -1});
      addConstraint(r, nullptr);
    }
    for (std::size_t level = 0; !frontier.empty(); ++level) {
      if (level == levels) return true;
      // The POMs of a level are requested before any is waited for (those of plain versions as they are
      // asked for, those of the versions that ranges give here, before relocations within a module are
      // followed), and what they depend on is known before any context of the level is narrowed.
      std::vector<std::pair<std::string, Reconciled>> ranged;  // first met here, and what ranges give
      for (const auto& item : frontier) {
        std::string module = item.dep.module();
        const ModuleConstraints& c = constraints.at(module);
        if (c.plain() || used.count(module) || pinned_.count(module)) continue;
        Reconciled asAsked = reconcile(module, c, store_, nullptr);
        if (asAsked.version) store_.prefetch(Coordinates{item.dep.group, item.dep.artifact, *asAsked.version});
        used.emplace(module, asAsked.version);  // for now
        ranged.emplace_back(std::move(module), std::move(asAsked));
      }
      for (auto& [module, asAsked] : ranged)
        used[module] =
            followRelocations(module, constraints.at(module), store_, relocations_, std::move(asAsked)).version;
      for (const auto& item : frontier) versionOf(item.dep.module());
      for (const auto& item : frontier) load(item);
      std::vector<Item> next;
      for (const auto& item : frontier) visit(item, next);
      frontier = std::move(next);
    }
    return false;
  }

 private:
  struct Loaded {
    const Project* project = nullptr;
    std::exception_ptr error;
    bool reported = false;
  };

  void addConstraint(const Dependency& d, const Coordinates* askedBy) {
    const std::string module = d.module();
    auto [it, fresh] = constraints.try_emplace(module);
    if (fresh) modules.push_back(module);
    if (!it->second.add(d.version, askedBy)) return;
    // A plain version's POM tells whether it relocates to another version of the module.
    if (it->second.all().back().constraint.isPlain()) store_.prefetch(Coordinates{d.group, d.artifact, d.version});
    else store_.prefetchVersions(d.group, d.artifact);
  }

  // Pinned by the previous walk, else reconciled from what is known now; then the same for this walk.
  std::optional<std::string> versionOf(const std::string& module) {
    auto u = used.find(module);
    if (u != used.end()) return u->second;
    auto p = pinned_.find(module);
    std::optional<std::string> v =
        p != pinned_.end() ? p->second : reconcile(module, constraints.at(module), store_, &relocations_).version;
    used.emplace(module, v);
    return v;
  }

  void load(const Item& item) {
    const std::string module = item.dep.module();
    const std::optional<std::string>& v = used.at(module);
    if (!v) return;
    auto [it, fresh] = loaded_.try_emplace(module);  // one version per module in a walk
    if (!fresh) return;
    try {
      it->second.project = &store_.project(Coordinates{item.dep.group, item.dep.artifact, *v});
      graph_.record(item.dep.group, item.dep.artifact, *it->second.project);
    } catch (const ResolverError&) {
      it->second.error = std::current_exception();
    }
  }

  void visit(const Item& item, std::vector<Item>& next) {
    const std::string module = item.dep.module();
    const std::optional<std::string>& version = used.at(module);
    if (!version) return;  // no version fits: the reconciliation tells why
    Loaded& l = loaded_.at(module);
    if (l.error) {
      if (!l.reported) failures.push_back(l.error);
      l.reported = true;
      return;
    }
    const Project& p = *l.project;
    const std::string type = item.dep.type.empty() ? "jar" : item.dep.type;
    if (emitted_.insert(module + ":" + type + ":" + item.dep.classifier).second)
      order.push_back(
          ResolvedModule{Coordinates{item.dep.group, item.dep.artifact, *version}, type, item.dep.classifier, &p});
    // A relocated module's target keeps the type and classifier it was asked with.
    int variant = -1;
    if (p.relocation)
      variant =
          variants_.try_emplace(type + ":" + item.dep.classifier, static_cast<int>(variants_.size())).first->second;
    int node = nodeFor(item, names_.module(item.dep.group, item.dep.artifact), variant);
    if (!nodeAt(node).project) expand(node, item, p, next);
  }

  // The node an item joins: its context as built while the module has few, else the one that does the
  // same, narrowed (unless narrowing was given up).
  int nodeFor(const Item& item, int module, int variant) {
    std::vector<int> dropped;
    if (item.parent >= 0) dropped = nodeAt(item.parent).dropped;
    int ctx = item.ctx;
    auto found = nodeIds_.find({module, ctx, item.root, variant});
    if (found == nodeIds_.end() && contextsOf_[module] >= exactPerModule_) {
      ctx = narrow_ ? contexts_.narrowed(item.ctx, module, dropped) : contexts_.byEffect(item.ctx);
      found = nodeIds_.find({module, ctx, item.root, variant});
    }
    int id;
    if (found != nodeIds_.end()) {
      id = found->second;
    } else {
      if (nodes_.size() >= kMaxNodes || nodesLeft_ == 0)
        throw ResolutionError("The dependency graph is too large: more than " + std::to_string(kMaxNodes) +
                              " modules in distinct exclusion and dependency management contexts, or more than " +
                              std::to_string(kMaxNodesInAll) + " over all the walks that settle its versions");
      --nodesLeft_;
      id = static_cast<int>(nodes_.size());
      nodes_.push_back(Node{module, ctx, item.root, nullptr, {}, {}});
      nodeIds_.emplace(std::make_tuple(module, ctx, item.root, variant), id);
      ++contextsOf_[module];
    }
    if (item.parent >= 0) nodeAt(item.parent).children.push_back(id);
    addDropped(id, dropped);
    return id;
  }

  // Carries patterns left out above down the nodes below; one that meets a dependency it would have
  // excluded or overridden makes the walk start again.
  void addDropped(int node, const std::vector<int>& patterns) {
    std::vector<std::pair<int, std::vector<int>>> work{{node, patterns}};
    while (!work.empty()) {
      auto [n, incoming] = std::move(work.back());
      work.pop_back();
      Node& target = nodeAt(n);
      std::vector<int> fresh;
      std::set_difference(incoming.begin(), incoming.end(), target.dropped.begin(), target.dropped.end(),
                          std::back_inserter(fresh));
      if (fresh.empty()) continue;
      std::vector<int> all;
      std::set_union(target.dropped.begin(), target.dropped.end(), fresh.begin(), fresh.end(), std::back_inserter(all));
      target.dropped.swap(all);
      if (!target.project) continue;
      checkDropped(target, fresh);
      for (int c : target.children) work.emplace_back(c, fresh);
    }
  }

  // Whether a pattern names a dependency that an expanded node looked at.
  void checkDropped(const Node& n, const std::vector<int>& patterns) const {
    if (patterns.empty()) return;
    auto check = [&](const std::string& group, const std::string& artifact) {
      for (int p : patterns)
        if (names_.patternAt(p).matches(group, artifact)) throw StartAgain{};
    };
    if (n.project->relocation) check(n.project->relocation->group, n.project->relocation->artifact);
    else
      forEachFollowed(*n.project, n.root, [&](const Dependency& d, const std::string&) { check(d.group, d.artifact); });
  }

  Node& nodeAt(int id) { return nodes_[static_cast<std::size_t>(id)]; }

  void expand(int nodeId, const Item& item, const Project& p, std::vector<Item>& next) {
    Node& node = nodeAt(nodeId);  // no node is added while it expands
    node.project = &p;
    checkDropped(node, node.dropped);
    const int ctx = node.ctx;
    const bool root = node.root;
    const Coordinates* askedBy = &p.id;
    if (p.relocation) {
      // The module becomes a dependency on its target (the same artifact under another name), which the
      // path's exclusions and management reach like any other, and so does the relocated module's own
      // management, as it reaches everything below it.
      Dependency target = item.dep;
      target.group = p.relocation->group;
      target.artifact = p.relocation->artifact;
      target.version = p.relocation->version;
      target.exclusions.clear();
      if (contexts_.excludes(ctx, target.group, target.artifact)) return;
      const std::string key = target.key();
      const Managed* own = p.management->find(key);
      if (own && !isScopeFollowed(own->scope)) return;
      const WalkContexts::Override* above = contexts_.overrideOf(ctx, key, target.group, target.artifact);
      if (above && !above->version.empty()) target.version = above->version;
      else if (own && !own->version.empty()) target.version = own->version;
      try {
        requireSafeGroup(target.group, p.pomUrl);
        requireSafeSegment(target.artifact, "artifact id", p.pomUrl);
      } catch (const ResolverError&) {
        failures.push_back(std::current_exception());
        return;
      }
      addConstraint(target, askedBy);
      std::vector<int> excl = above ? above->exclusions : std::vector<int>{};
      if (own)
        for (const auto& e : own->exclusions) excl.push_back(names_.pattern(e));
      next.push_back(Item{std::move(target), contexts_.child(ctx, *p.management, std::move(excl)), root, nodeId});
      return;
    }

    forEachFollowed(p, root, [&](const Dependency& d, const std::string& scope) {
      if (contexts_.excludes(ctx, d.group, d.artifact)) return;
      const std::string key = d.key();
      const Managed* own = p.management->find(key);
      const WalkContexts::Override* above = contexts_.overrideOf(ctx, key, d.group, d.artifact);
      Dependency child = d;
      child.scope = scope;
      if (above && !above->version.empty()) child.version = above->version;
      else if (child.version.empty() && own) child.version = own->version;
      try {
        if (child.version.empty())
          throw ResolutionError("No version for the dependency " + d.module() + " of " + p.id.text() + " in " +
                                p.pomUrl);
        requireSafeDependency(child, p.pomUrl);
      } catch (const ResolverError&) {
        failures.push_back(std::current_exception());
        return;
      }
      std::vector<int> excl;
      for (const auto& e : d.exclusions) excl.push_back(names_.pattern(e));
      if (own)
        for (const auto& e : own->exclusions) excl.push_back(names_.pattern(e));
      if (above) excl.insert(excl.end(), above->exclusions.begin(), above->exclusions.end());
      child.exclusions.clear();
      addConstraint(child, askedBy);
      next.push_back(Item{std::move(child), contexts_.child(ctx, *p.management, std::move(excl)), false, nodeId});
    });
  }

  ModuleStore& store_;
  VersionRelocations& relocations_;
  const Versions& pinned_;
  WalkNames& names_;
  ModuleGraph& graph_;
  WalkContexts contexts_;
  const std::size_t exactPerModule_;
  const bool narrow_;
  std::size_t& nodesLeft_;
  std::unordered_map<std::string, Loaded> loaded_;  // by module
  std::set<std::string> emitted_;
  std::vector<Node> nodes_;
  std::map<std::tuple<int, int, bool, int>, int> nodeIds_;  // module, context, root, variant
  std::unordered_map<int, std::size_t> contextsOf_;
  std::map<std::string, int> variants_;  // type:classifier of relocated modules
};

std::string describeChanges(const Versions& from, const Versions& to) {
  auto shown = [](const std::optional<std::string>& v) { return v ? *v : std::string("none"); };
  std::string s;
  int listed = 0;
  for (const auto& [module, v] : to) {
    auto f = from.find(module);
    if (f == from.end() || f->second == v) continue;
    if (listed++ == 5) {
      s += ", ...";
      break;
    }
    s += (s.empty() ? "" : ", ") + module + " (" + shown(f->second) + " and " + shown(v) + ")";
  }
  return s;
}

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

std::vector<ResolvedModule> resolveGraph(ModuleStore& store, const std::vector<Dependency>& roots,
                                         std::size_t exactContextsPerModule) {
  WalkNames names;
  ModuleGraph graph;
  VersionRelocations relocations(store);
  std::size_t nodesLeft = kMaxNodesInAll;

  // A walk with the versions of `pinned`; one that has to start again with more knowledge narrows
  // contexts until that stops paying.
  auto walkWith = [&](const Versions& pinned, std::size_t levels, bool& deeper) {
    std::unique_ptr<Walk> walk;
    for (int attempt = 0;; ++attempt) {
      walk = std::make_unique<Walk>(store, relocations, pinned, names, graph, exactContextsPerModule,
                                    attempt < kNarrowedAttempts, nodesLeft);
      try {
        deeper = walk->run(roots, levels);
        return walk;
      } catch (const StartAgain&) {
      }
    }
  };
  // The versions that a walk's constraints give; whether they are the ones it walked with.
  auto settle = [&](const Walk& walk, Versions& settled, std::vector<std::exception_ptr>& conflicts) {
    // The POMs of the versions that ranges give, which relocations within a module need, are fetched
    // together (those of plain versions were asked for with them).
    std::vector<Reconciled> asAsked;
    asAsked.reserve(walk.modules.size());
    for (const auto& module : walk.modules) {
      const ModuleConstraints& c = walk.constraints.at(module);
      asAsked.push_back(c.plain() ? Reconciled{} : reconcile(module, c, store, nullptr));
      if (asAsked.back().version) store.prefetch(coordinatesOf(module, *asAsked.back().version));
    }
    for (std::size_t i = 0; i < walk.modules.size(); ++i) {
      const std::string& module = walk.modules[i];
      const ModuleConstraints& c = walk.constraints.at(module);
      Reconciled r = c.plain() ? reconcile(module, c, store, &relocations)
                               : followRelocations(module, c, store, relocations, std::move(asAsked[i]));
      settled.emplace(module, r.version);
      if (r.error) conflicts.push_back(r.error);
    }
    for (const auto& [module, v] : walk.used)
      if (settled.at(module) != v) return false;
    return true;
  };
  auto result = [](Walk& walk, const std::vector<std::exception_ptr>& conflicts) {
    if (!walk.failures.empty()) std::rethrow_exception(walk.failures.front());
    if (!conflicts.empty()) std::rethrow_exception(conflicts.front());
    return std::move(walk.order);
  };
  // Once the walks come back to earlier versions: walks one level deeper each time from the root's
  // choices, every module at what the constraints of the walk before gave (which drops what a module's
  // earlier version brought in), until a whole walk settles or comes back to an earlier one's versions.
  auto levelByLevel = [&]() -> std::optional<std::vector<ResolvedModule>> {
    Versions pinned;
    std::vector<Versions> earlier;
    int whole = 0;
    for (std::size_t levels = 1;; ++levels) {
      bool deeper = false;
      std::unique_ptr<Walk> walk = walkWith(pinned, levels, deeper);
      Versions settled;
      std::vector<std::exception_ptr> conflicts;
      const bool stable = settle(*walk, settled, conflicts);
      if (!deeper) {
        if (stable) return result(*walk, conflicts);
        if (++whole == kMaxRounds || std::find(earlier.begin(), earlier.end(), settled) != earlier.end())
          return std::nullopt;
        earlier.push_back(pinned);
      }
      pinned = std::move(settled);
    }
  };

  Versions pinned;
  std::vector<Versions> earlier;
  for (int round = 0; round < kMaxRounds; ++round) {
    bool deeper = false;
    std::unique_ptr<Walk> walk = walkWith(pinned, SIZE_MAX, deeper);
    Versions settled;
    std::vector<std::exception_ptr> conflicts;
    if (settle(*walk, settled, conflicts)) return result(*walk, conflicts);
    for (const auto& e : earlier)
      if (e == settled) {
        if (auto settledLevelByLevel = levelByLevel()) return std::move(*settledLevelByLevel);
        throw ResolutionError("The versions of the dependency graph do not settle: the walks alternate, changing " +
                              describeChanges(pinned, settled));
      }
    if (!pinned.empty()) earlier.push_back(pinned);
    pinned = std::move(settled);
  }
  throw ResolutionError("The versions of the dependency graph do not settle after " + std::to_string(kMaxRounds) +
                        " walks (each choice changes the graph)");
}

}  // namespace resolver
