#include "ReferenceResolver.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace resolvertest {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Versions of the model: numbers separated by dots, trailing zeros not counting (1 == 1.0).

std::vector<long> numbers(const std::string& v) {
  // Takes numeric versions only: std::stol throws on a part that does not start with a number. An
  // empty string gives an empty list, which compares equal to 0.
  std::vector<long> out;
  std::stringstream in(v);
  std::string part;
  while (std::getline(in, part, '.')) out.push_back(std::stol(part));
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

int compare(const std::string& a, const std::string& b) {
  std::vector<long> x = numbers(a), y = numbers(b);
  // A part that one side lacks counts as 0, so 1.1 against 1 is decided at the second part, 1
  // against 0.
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

// A version constraint: a plain version, a range [a,b) (a,b] [a,] (,b] [a,b], a prefix a+ or latest.release.
struct Constraint {
  enum Kind { Plain, Range, Prefix, Latest } kind = Plain;
  std::string text;
  std::string lower, upper;  // empty: unbounded
  bool lowerInclusive = false, upperInclusive = false;
  std::string prefix;
  std::optional<std::string> latest;  // what latest.release stands for in the listing

  // Leaves latest empty, because the text alone cannot tell it. Until reconcile fills it from the
  // listing, a latest.release constraint allows nothing and is below nothing.
  static Constraint parse(const std::string& text) {
    Constraint c;
    c.text = text;
    if (text == "latest.release") {
      c.kind = Latest;
    } else if (!text.empty() && (text[0] == '[' || text[0] == '(')) {
      c.kind = Range;
      std::size_t comma = text.find(',');
      // In "[1.0,2.0)" the comma is at 4, so lower is the 3 characters from 1 and upper the 9 - 4
      // - 2 = 3 characters from 5. In "(,2.0]" lower comes out empty, which means unbounded. A
      // range has to contain a comma for this arithmetic to hold.
      c.lower = text.substr(1, comma - 1);
      c.upper = text.substr(comma + 1, text.size() - comma - 2);
      c.lowerInclusive = text[0] == '[';
      c.upperInclusive = text.back() == ']';
    } else if (!text.empty() && text.back() == '+') {
      c.kind = Prefix;
      // Both "1+" and "1.+" end up with the prefix "1"; allows puts the separator back itself.
      c.prefix = text.substr(0, text.size() - 1);
      while (!c.prefix.empty() && (c.prefix.back() == '.' || c.prefix.back() == '-')) c.prefix.pop_back();
    }
    return c;
  }

  bool allows(const std::string& v) const {
    switch (kind) {
      case Plain:
        return compare(v, text) == 0;
      case Range: {
        bool aboveLower = lower.empty() || compare(v, lower) > 0 || (lowerInclusive && compare(v, lower) == 0);
        bool belowUpper = upper.empty() || compare(v, upper) < 0 || (upperInclusive && compare(v, upper) == 0);
        return aboveLower && belowUpper;
      }
      case Prefix:
        // Matches text, not numbers. The separator after the prefix is what keeps "1+" from
        // allowing 10.0 while it still allows 1 and 1.1.
        return v == prefix || v.rfind(prefix + ".", 0) == 0 || v.rfind(prefix + "-", 0) == 0;
      case Latest:
        return latest && compare(v, *latest) == 0;
    }
    return false;
  }

  // Whether everything it allows is below v. "a+" allows a and a.x, all below a + 1.
  bool allBelow(const std::string& v) const {
    switch (kind) {
      case Plain:
        return compare(text, v) < 0;
      case Range:
        // An upper bound equal to v counts as below only when it is exclusive: [1.0,2.0) is all
        // below 2.0, [1.0,2.0] is not.
        return !upper.empty() && (compare(upper, v) < 0 || (!upperInclusive && compare(upper, v) == 0));
      case Prefix: {
        std::size_t dot = prefix.rfind('.');
        std::string head = dot == std::string::npos ? "" : prefix.substr(0, dot + 1);
        // Adds one to the last number of the prefix: for "1.2+" head is "1." and next is "1.3",
        // for "1.+" head is empty and next is "2".
        std::string next = head + std::to_string(std::stol(prefix.substr(head.size())) + 1);
        return compare(v, next) >= 0;
      }
      case Latest:
        return latest && compare(*latest, v) < 0;
    }
    return false;
  }

  // A range such as [1.5,1.5] names one version by itself, so reconcile can choose it even when
  // the listing lacks it.
  std::optional<std::string> exact() const {
    if (kind == Range && !lower.empty() && lower == upper && lowerInclusive && upperInclusive) return lower;
    return std::nullopt;
  }
};

// ---------------------------------------------------------------------------------------------------------
// Effective POMs.

using Exclusions = std::set<std::pair<std::string, std::string>>;

struct Dep {
  std::string artifact, version, scope, type, classifier;
  bool optional = false;
  Exclusions exclusions;
  // An empty type and "jar" give the same key, so a managed entry written one way applies to a
  // dependency written the other way. A different classifier makes a different key.
  std::string key() const { return "g:" + artifact + ":" + (type.empty() ? "jar" : type) + ":" + classifier; }
};

// A managed entry.
struct Entry {
  std::string version, scope;
  Exclusions exclusions;
};

// Entries of one key in one POM's list combine: version and scope from the first that has one,
// exclusions of all of them.
void addEntry(std::map<std::string, Entry>& to, const std::string& key, const Entry& e) {
  auto it = to.find(key);
  if (it == to.end()) {
    to.emplace(key, e);
    return;
  }
  if (it->second.version.empty()) it->second.version = e.version;
  if (it->second.scope.empty()) it->second.scope = e.scope;
  it->second.exclusions.insert(e.exclusions.begin(), e.exclusions.end());
}

struct Effective {
  std::string artifact, version;
  std::vector<Dep> deps;
  std::map<std::string, Entry> management;
  std::optional<std::pair<std::string, std::string>> relocation;
  std::string packaging;
  bool jar = false, nativesJar = false;
};

// Exactly one side is filled: effective on success, error and detail on failure.
struct EffectiveOrError {
  std::optional<Effective> effective;
  std::string error, detail;
};

// Parents: their properties (the child's winning), dependencies (after the child's; one per key) and
// management. Management: the module's own entries, then its parents' (the nearest first), then the
// management of the BOMs that the module imports, then of those its parents import; the first entry
// for a key applies whole.
EffectiveOrError effective(const ModelRepository& repo, const std::string& artifact, const std::string& version,
                           std::vector<std::string> importing = {}) {
  EffectiveOrError out;
  std::string id = artifact + ":" + version;
  if (std::find(importing.begin(), importing.end(), id) != importing.end()) {
    out.error = "cycle";
    out.detail = "BOM cycle at " + id;
    return out;
  }
  importing.push_back(id);
  std::vector<const ModelPom*> chain;
  for (const ModelPom* p = repo.find(artifact, version);;) {
    if (!p) {
      out.error = "not-found";
      out.detail = (chain.empty() ? "module g:" : "a parent of g:") + id + " not found";
      return out;
    }
    chain.push_back(p);
    if (!p->parent) break;
    p = repo.find(p->parent->first, p->parent->second);
  }
  std::map<std::string, std::string> props;
  for (auto level = chain.rbegin(); level != chain.rend(); ++level)
    for (const auto& [k, v] : (*level)->properties) props[k] = v;
  auto interpolate = [&](const std::string& s) {
    if (s.size() > 3 && s.rfind("${", 0) == 0 && s.back() == '}') {
      auto it = props.find(s.substr(2, s.size() - 3));
      if (it != props.end()) return it->second;
    }
    return s;
  };
  auto dep = [&](const ModelDependency& d) {
    Dep r{d.artifact, interpolate(d.version), d.scope, d.type, d.classifier, d.optional, {}};
    r.exclusions.insert(d.exclusions.begin(), d.exclusions.end());
    return r;
  };

  Effective e;
  e.artifact = artifact;
  e.version = version;
  const ModelPom& self = *chain.front();
  e.packaging = self.packaging;
  e.jar = self.jar;
  e.nativesJar = self.nativesJar;
  if (self.relocation) {
    std::pair<std::string, std::string> target{self.relocation->first,
                                               self.relocation->second.empty() ? version : self.relocation->second};
    if (target != std::make_pair(artifact, version)) e.relocation = target;
  }
  std::set<std::string> keys;
  for (const ModelPom* level : chain)
    for (const auto& d : level->dependencies) {
      Dep r = dep(d);
      if (keys.insert(r.key()).second) e.deps.push_back(r);
    }
  for (const ModelPom* level : chain) {
    std::map<std::string, Entry> own;
    for (const auto& d : level->management)
      if (d.scope != "import") {
        Dep r = dep(d);
        addEntry(own, r.key(), Entry{r.version, r.scope, r.exclusions});
      }
    e.management.insert(own.begin(), own.end());  // keys already there keep their entry
  }
  for (const ModelPom* level : chain)
    for (const auto& d : level->management)
      if (d.scope == "import") {
        EffectiveOrError bom = effective(repo, d.artifact, interpolate(d.version), importing);
        if (!bom.effective) return bom;
        e.management.insert(bom.effective->management.begin(), bom.effective->management.end());
      }
  out.effective = std::move(e);
  return out;
}

// An error leaves version in place, so a walk can still go on with the highest plain version while
// the graph is unsettled.
struct Reconciled {
  std::optional<std::string> version;  // on an error: the highest plain version, if any
  std::string error, detail;
};

// Where the POM of a version relocates it to another version of the same module, that one is asked for
// instead, to the end of the chain; empty for a chain that loops (`loop` says how).
std::string relocatedVersion(const ModelRepository& repo, const std::string& artifact, const std::string& version,
                             std::string& loop) {
  std::vector<std::string> chain{version};
  while (true) {
    EffectiveOrError e = effective(repo, artifact, chain.back());
    if (!e.effective || !e.effective->relocation || e.effective->relocation->first != artifact) return chain.back();
    const std::string& next = e.effective->relocation->second;
    chain.push_back(next);
    if (std::find(chain.begin(), chain.end() - 1, next) != chain.end() - 1) {
      for (const auto& v : chain) loop += (loop.empty() ? "" : " -> ") + v;
      return "";
    }
  }
}

// Every constraint on a module together, plain versions (and what the ranges give) taken through the
// relocations within the module: the highest plain version wins when every range allows it; a plain
// version above a range is a conflict; else the highest listed version that every range allows.
Reconciled reconcile(const std::string& artifact, const std::vector<std::string>& texts, const ModelRepository& repo) {
  Reconciled out;
  std::vector<Constraint> ranges;
  for (const auto& t : texts) {
    Constraint c = Constraint::parse(t);
    if (c.kind == Constraint::Plain) {
      std::string loop;
      std::string v = relocatedVersion(repo, artifact, t, loop);
      if (!loop.empty()) {
        if (out.error.empty()) {
          out.error = "relocation-loop";
          out.detail = "g:" + artifact + " " + loop;
        }
      } else if (!out.version || compare(v, *out.version) > 0) {
        out.version = v;
      }
    } else {
      ranges.push_back(c);
    }
  }
  if (ranges.empty() || !out.error.empty()) return out;
  std::vector<std::string> listed;
  if (const auto* l = repo.listed(artifact)) listed = *l;
  for (auto& c : ranges)
    for (const auto& v : listed)
      if (c.kind == Constraint::Latest && (!c.latest || compare(v, *c.latest) > 0)) c.latest = v;
  auto allowed = [&](const std::string& v) {
    return std::all_of(ranges.begin(), ranges.end(), [&](const Constraint& c) { return c.allows(v); });
  };
  if (out.version && allowed(*out.version)) return out;
  if (out.version)
    for (const auto& c : ranges)
      if (c.allBelow(*out.version)) {
        out.error = "conflict";
        out.detail = "g:" + artifact + ": " + *out.version + " is above " + c.text;
        return out;
      }
  std::vector<std::string> candidates = listed;
  for (const auto& c : ranges)
    if (auto e = c.exact()) candidates.push_back(*e);
  std::optional<std::string> best;
  for (const auto& v : candidates)
    if (allowed(v) && (!best || compare(v, *best) > 0)) best = v;
  if (best) {
    std::string loop;
    std::string v = relocatedVersion(repo, artifact, *best, loop);
    if (loop.empty()) {
      out.version = v;
    } else {
      out.error = "relocation-loop";
      out.detail = "g:" + artifact + " " + loop;
    }
  } else {
    out.error = "no-version";
    out.detail = "no version of g:" + artifact + " fits";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// The walk.

// What a path brings: the exclusions of the dependencies on it and the management of the modules on it,
// the nearer the root the stronger (a missing version lets a farther one through; exclusions add up).
struct Context {
  Exclusions exclusions;
  std::map<std::string, Entry> overrides;  // scope unused

  bool excludes(const std::string& artifact) const {
    for (const auto& [g, a] : exclusions)
      if ((g == "*" || g == "g") && (a == "*" || a == artifact)) return true;
    return false;
  }

  // Part of the key by which walk knows a context it has already been through. Whatever changes
  // the walk below a module must appear here, or a differing context would be skipped as done. The
  // sorted containers give equal contexts equal text.
  std::string text() const {
    std::string s;
    for (const auto& [g, a] : exclusions) s += g + ":" + a + ",";
    s += "|";
    for (const auto& [k, e] : overrides) {
      s += k + "=" + e.version + "!";
      for (const auto& [g, a] : e.exclusions) s += g + ":" + a + ",";
      s += ";";
    }
    return s;
  }
};

// root is true for the root module and for what it is relocated to; only there are optional
// dependencies followed.
struct Item {
  Dep dep;
  Context context;
  bool root;
};

struct Emitted {
  std::string artifact, version, type, classifier;
  Effective effective;
};

using Versions = std::map<std::string, std::optional<std::string>>;

struct WalkResult {
  Versions used;
  std::map<std::string, std::vector<std::string>> constraints;  // artifact -> distinct texts
  std::vector<std::string> artifacts;                           // in the order first asked for
  std::vector<Emitted> order;
  std::vector<std::pair<std::string, std::string>> failures;  // kind, detail
  bool deeper = false;  // a walk of some levels only: there was more below
};

// Breadth first from the root, every module at one version: pinned by the previous walk, else what its
// constraints known when its level starts give. A module is listed where it is first met; it is walked
// again in every other context it is met in (what is excluded below it may differ), and with every other
// type and classifier (a relocation keeps them).
WalkResult walk(const ModelRepository& repo, const Versions& pinned, std::size_t levels = SIZE_MAX) {
  WalkResult w;
  auto constrain = [&](const std::string& artifact, const std::string& text) {
    auto& list = w.constraints[artifact];
    if (list.empty()) w.artifacts.push_back(artifact);
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  };
  Dep rootDep{"root", repo.rootVersion, "", "", "", false, {}};
  std::vector<Item> level{Item{rootDep, {}, true}};
  constrain("root", repo.rootVersion);
  std::set<std::string> walked, emitted, failedModules;
  for (std::size_t depth = 0; !level.empty(); ++depth) {
    if (depth == levels) {
      w.deeper = true;
      break;
    }
    for (const auto& item : level)
      if (!w.used.count(item.dep.artifact)) {
        auto p = pinned.find(item.dep.artifact);
        w.used[item.dep.artifact] = p != pinned.end()
                                        ? p->second
                                        : reconcile(item.dep.artifact, w.constraints[item.dep.artifact], repo).version;
      }
    std::vector<Item> next;
    for (const auto& item : level) {
      const std::optional<std::string>& version = w.used[item.dep.artifact];
      if (!version) continue;
      EffectiveOrError pom = effective(repo, item.dep.artifact, *version);
      if (!pom.effective) {
        if (failedModules.insert(item.dep.artifact + ":" + *version).second)
          w.failures.emplace_back(pom.error, pom.detail);
        continue;
      }
      const Effective& e = *pom.effective;
      const std::string type = item.dep.type.empty() ? "jar" : item.dep.type;
      if (emitted.insert(item.dep.artifact + ":" + type + ":" + item.dep.classifier).second)
        w.order.push_back(Emitted{item.dep.artifact, *version, type, item.dep.classifier, e});
      if (!walked
               .insert(item.dep.artifact + ":" + type + ":" + item.dep.classifier + "@" + (item.root ? "root" : "") +
                       "@" + item.context.text())
               .second)
        continue;

      // A dependency of the module: what the path excludes and manages applies to it.
      auto follow = [&](Dep d, const Entry* own, bool root) {
        if (item.context.excludes(d.artifact)) return;
        auto above = item.context.overrides.find(d.key());
        if (above != item.context.overrides.end() && !above->second.version.empty()) d.version = above->second.version;
        else if (d.version.empty() && own) d.version = own->version;
        if (d.version.empty()) {
          w.failures.emplace_back("missing-version", "g:" + d.artifact + " in g:" + e.artifact + ":" + e.version);
          return;
        }
        Context c = item.context;
        c.exclusions.insert(d.exclusions.begin(), d.exclusions.end());
        if (own) c.exclusions.insert(own->exclusions.begin(), own->exclusions.end());
        if (above != item.context.overrides.end())
          c.exclusions.insert(above->second.exclusions.begin(), above->second.exclusions.end());
        for (const auto& [k, entry] : e.management) {
          auto stronger = c.overrides.find(k);
          if (stronger == c.overrides.end()) {
            c.overrides.emplace(k, Entry{entry.version, "", entry.exclusions});
          } else {
            if (stronger->second.version.empty()) stronger->second.version = entry.version;
            stronger->second.exclusions.insert(entry.exclusions.begin(), entry.exclusions.end());
          }
        }
        constrain(d.artifact, d.version);
        next.push_back(Item{d, c, root});
      };

      if (e.relocation) {
        // The module becomes a dependency on its target (the same artifact under another name); the
        // module's own management reaches the target as it reaches what lies below.
        Dep target = item.dep;
        target.artifact = e.relocation->first;
        target.version = e.relocation->second;
        target.exclusions.clear();
        auto own = e.management.find(target.key());
        const Entry* ownEntry = own == e.management.end() ? nullptr : &own->second;
        if (ownEntry && !ownEntry->scope.empty() && ownEntry->scope != "compile" && ownEntry->scope != "runtime")
          continue;
        if (ownEntry && !ownEntry->version.empty()) target.version = ownEntry->version;
        follow(target, ownEntry, item.root);
        continue;
      }
      for (const auto& d : e.deps) {
        auto own = e.management.find(d.key());
        const Entry* ownEntry = own == e.management.end() ? nullptr : &own->second;
        Dep child = d;
        if (child.scope.empty() && ownEntry) child.scope = ownEntry->scope;
        if (!child.scope.empty() && child.scope != "compile" && child.scope != "runtime") continue;
        if (child.optional && !item.root) continue;
        follow(child, ownEntry, false);
      }
    }
    level = std::move(next);
  }
  return w;
}

std::string describe(const Versions& v) {
  std::string s;
  for (const auto& [a, version] : v) s += " " + a + "=" + (version ? *version : "none");
  return s;
}


struct Settled {
  Versions versions;  // what the constraints of a walk give
  std::vector<Reconciled> errors;
};

Settled settle(WalkResult& w, const ModelRepository& repo) {
  Settled s;
  for (const auto& a : w.artifacts) {
    Reconciled r = reconcile(a, w.constraints[a], repo);
    s.versions[a] = r.version;
    if (!r.error.empty()) s.errors.push_back(r);
  }
  return s;
}

// A walk whose versions have settled: its failures, its conflicts, else its class path.
ReferenceOutcome outcomeOf(const WalkResult& w, const std::vector<Reconciled>& errors) {
  ReferenceOutcome out;
  if (!w.failures.empty()) {
    out.error = w.failures.front().first;
    out.detail = w.failures.front().second;
    return out;
  }
  if (!errors.empty()) {
    out.error = errors.front().error;
    out.detail = errors.front().detail;
    return out;
  }
  std::vector<std::string> missing;
  for (const auto& m : w.order) {
    const Effective& e = m.effective;
    if (e.relocation || m.type == "pom") continue;
    bool required = !m.classifier.empty() || e.packaging == "jar" || e.packaging == "bundle";
    bool present = m.classifier.empty() ? e.jar : m.classifier == "natives" && e.nativesJar;
    std::string file = m.artifact + "-" + m.version + (m.classifier.empty() ? "" : "-" + m.classifier) + ".jar";
    if (present) out.classPath.push_back("g/" + m.artifact + "/" + m.version + "/" + file);
    else if (required) missing.push_back(file);
  }
  if (!missing.empty()) {
    out.classPath.clear();
    out.error = "missing-jar";
    out.detail = missing.front();
  }
  return out;
}

// Walks one level deeper each time, from the root, every module at what the constraints of the walk
// before gave (so what a module's earlier version brought in is gone), until a whole walk settles, or
// comes back to the versions of an earlier whole walk (none then).
std::optional<ReferenceOutcome> walkLevelByLevel(const ModelRepository& repo) {
  Versions pinned;
  std::vector<Versions> earlier;
  int whole = 0;
  for (std::size_t levels = 1;; ++levels) {
    WalkResult w = walk(repo, pinned, levels);
    Settled s = settle(w, repo);
    if (!w.deeper) {
      if (s.versions == w.used) return outcomeOf(w, s.errors);
      if (++whole == 64 || std::find(earlier.begin(), earlier.end(), s.versions) != earlier.end()) return std::nullopt;
      earlier.push_back(pinned);
    }
    pinned = s.versions;
  }
}

}  // namespace

std::string errorKind(const std::string& message) {
  auto has = [&](const char* text) { return message.find(text) != std::string::npos; };
  if (has("Conflicting versions of")) return "conflict";
  if (has("No version for the dependency")) return "missing-version";
  if (has("No version of")) return "no-version";
  if (has("do not settle")) return "unsettled";
  if (has("Cycle of")) return "cycle";
  if (has("The relocations of") && has(" loop: ")) return "relocation-loop";
  if ((message.rfind("Module ", 0) == 0 || message.rfind("Parent POM ", 0) == 0) && has(" not found"))
    return "not-found";
  if (has("Error downloading") || has("Cannot fetch")) return "missing-jar";
  return "other";
}

// Walks until the versions that a walk's constraints give are the ones it used; the first graph to settle
// is the result, and only its conflicts and missing modules are errors. Walks that come back to earlier
// versions are tried once more level by level.
ReferenceOutcome referenceResolve(const ModelRepository& repo) {
  ReferenceOutcome out;
  Versions pinned;
  std::vector<Versions> earlier;
  for (int round = 0; round < 64; ++round) {
    WalkResult w = walk(repo, pinned);
    Settled s = settle(w, repo);
    if (s.versions == w.used) return outcomeOf(w, s.errors);
    if (std::find(earlier.begin(), earlier.end(), s.versions) != earlier.end()) {
      if (auto levelByLevel = walkLevelByLevel(repo)) return *levelByLevel;
      out.error = "unsettled";
      out.detail = "alternates:" + describe(s.versions);
      return out;
    }
    if (!pinned.empty()) earlier.push_back(pinned);
    pinned = s.versions;
  }
  out.error = "unsettled";
  out.detail = "64 walks";
  return out;
}

}  // namespace resolvertest
