/*
 * Gives names, exclusion patterns, override sets and contexts small ids, so that equal values
 * share one id and memo keys are cheap. ModuleGraph turns recorded POMs into edges and, on
 * refresh, into a bit set of reachable modules per component. A walk goes down with child, which
 * merges management and exclusions; narrowed refreshes the graph, drops what cannot matter below a
 * module and passes the rest through byEffect. Ids are positions in growing vectors, so references
 * from get and override last only until the next context or override is interned.
 */
#include "resolver/WalkContexts.hpp"

#include <algorithm>
#include <functional>

namespace resolver {

namespace {

bool isWildcard(const std::string& part) { return part.empty() || (part.size() == 1 && part[0] == '*'); }

// Both inputs must be sorted and free of duplicates; the result then is too.
std::vector<int> sortedUnion(const std::vector<int>& a, const std::vector<int>& b) {
  std::vector<int> out;
  out.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// A std::string, so that pattern can bind a reference to it or to its argument without a copy.
const std::string kAny = "*";

}  // namespace

// ---------------------------------------------------------------------------------------------------------

int WalkNames::module(const std::string& group, const std::string& artifact) {
  // The size before insertion is both the id of a new name and the index where it is then stored.
  // For a known name emplace changes nothing and the existing id comes back.
  auto [it, fresh] = moduleIds_.emplace(group + ":" + artifact, static_cast<int>(modules_.size()));
  if (fresh) modules_.emplace_back(group, artifact);
  return it->second;
}

int WalkNames::pattern(const std::string& group, const std::string& artifact) {
  // Asked for every exclusion of every dependency walked: known patterns cost one lookup.
  const bool anyGroup = isWildcard(group), anyArtifact = isWildcard(artifact);
  // Empty and "*" both become "*", so the two spellings share one id and covers can compare texts
  // directly.
  const std::string& g = anyGroup ? kAny : group;
  const std::string& a = anyArtifact ? kAny : artifact;
  std::string key;
  key.reserve(g.size() + a.size() + 1);
  key.append(g).append(1, ':').append(a);
  if (auto known = patternIds_.find(key); known != patternIds_.end()) return known->second;
  const int id = static_cast<int>(patterns_.size());
  // An exact pattern gives its module an id too, so matching it compares two numbers; -1 marks a
  // wildcard, which is matched by text.
  patterns_.push_back(Pattern{g, a, anyGroup || anyArtifact ? -1 : module(g, a)});
  patternIds_.emplace(std::move(key), id);
  return id;
}

bool WalkNames::matches(int pattern, int module) const {
  const Pattern& p = patternAt(pattern);
  if (p.module >= 0) return p.module == module;
  const auto& [g, a] = moduleName(module);
  return p.matches(g, a);
}

int WalkNames::key(const std::string& key, const std::string& group, const std::string& artifact) {
  auto [it, fresh] = keyIds_.emplace(key, static_cast<int>(keyModules_.size()));
  // The names given with the first use of a key fix its module; later calls ignore theirs.
  if (fresh) keyModules_.push_back(module(group, artifact));
  return it->second;
}

// ---------------------------------------------------------------------------------------------------------

void ModuleGraph::record(const std::string& group, const std::string& artifact, const Project& project) {
  // The address is the identity of a project: it must stay alive until the next refresh has read
  // it, and another project at the same address would count as already recorded.
  if (recorded_.insert(&project).second) pending_.push_back(Pending{&project, group, artifact});
}

void ModuleGraph::addPending(WalkNames& names) {
  for (const auto& [project, group, artifact] : pending_) {
    const int module = names.module(group, artifact);
    auto edge = [&](int to) {
      // Both ids in one number make the edge a cheap set key: 3 to 5 is 3 * 2^32 + 5.
      std::uint64_t k =
          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(module)) << 32) | static_cast<std::uint32_t>(to);
      // A known edge leaves dirty_ alone, so a POM that adds nothing new causes no recomputation
      // and keeps the memo of narrowed valid.
      if (!edgeSet_.insert(k).second) return;
      if (edges_.size() <= static_cast<std::size_t>(module)) edges_.resize(static_cast<std::size_t>(module) + 1);
      edges_[static_cast<std::size_t>(module)].push_back(to);
      dirty_ = true;
    };
    // A relocated module leads to its target alone; its dependencies are not read.
    if (project->relocation) {
      edge(names.module(project->relocation->group, project->relocation->artifact));
      continue;
    }
    for (const auto& d : project->dependencies) {
      std::string scope = d.scope;
      // An omitted scope is taken from the project's own management if that has the key, and
      // otherwise stays empty.
      if (scope.empty())
        if (const Managed* own = project->management->find(d.key())) scope = own->scope;
      if (isScopeFollowed(scope)) edge(names.module(d.group, d.artifact));
    }
  }
  pending_.clear();
}

std::size_t ModuleGraph::refresh(WalkNames& names) {
  if (!pending_.empty()) addPending(names);
  // Comes after addPending, which can set dirty_ and name modules that the count must include.
  if (dirty_) recompute(names.moduleCount());
  return generation_;
}

bool ModuleGraph::below(const WalkNames& names, int module, int pattern) const {
  // A module named since holds nothing that is known.
  if (static_cast<std::size_t>(module) >= componentOf_.size()) return false;
  // The sets hold the targets of edges, so a module is below itself only when a cycle leads back
  // to it.
  const std::vector<std::uint64_t>& bits =
      belowBits_[static_cast<std::size_t>(componentOf_[static_cast<std::size_t>(module)])];
  const WalkNames::Pattern& p = names.patternAt(pattern);
  if (p.module >= 0) {
    auto m = static_cast<std::size_t>(p.module);
    // A pattern's module named after the last recomputation may lie beyond the bits; it then
    // counts as not below.
    return m / 64 < bits.size() && (bits[m / 64] >> (m % 64) & 1u) != 0;
  }
  // Visits the set bits one by one: word & (word - 1) clears the lowest, and its position plus 64
  // * w is the module id, so bit 4 of word 1 is module 68.
  for (std::size_t w = 0; w < bits.size(); ++w)
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      int m = static_cast<int>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word)));
      if (names.matches(pattern, m)) return true;
    }
  return false;
}

// Strongly connected components (Tarjan's, without recursion); a component is finished after every
// component it reaches, so its set is the union of its members' targets and their components' sets.
void ModuleGraph::recompute(int moduleCount) {
  const auto n = static_cast<std::size_t>(moduleCount);
  // addPending sizes edges_ only up to the highest module with an edge; the others need an empty
  // list here too.
  edges_.resize(std::max(edges_.size(), n));
  // Rounds up: 64 modules take one word, 65 take two.
  const std::size_t words = (n + 63) / 64;
  componentOf_.assign(n, -1);
  belowBits_.clear();
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<char> onStack(n, 0);
  std::vector<int> stack;
  // Each entry is a module and the position of its next edge, in place of a call frame, so a long
  // dependency chain does not use up the call stack.
  std::vector<std::pair<int, std::size_t>> calls;
  int counter = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (index[start] >= 0) continue;
    calls.emplace_back(static_cast<int>(start), 0);
    while (!calls.empty()) {
      auto& [v, next] = calls.back();
      const auto vi = static_cast<std::size_t>(v);
      if (next == 0 && index[vi] < 0) {
        index[vi] = low[vi] = counter++;
        stack.push_back(v);
        // Marks a module whose component is still open. A target no longer on the stack belongs to
        // a finished component and must not lower low.
        onStack[vi] = 1;
      }
      const std::vector<int>& out = edges_[vi];
      if (next < out.size()) {
        const auto w = static_cast<std::size_t>(out[next++]);
        // emplace_back can move the entries and leave v and next dangling. next is advanced before
        // that, and the continue fetches the top entry anew.
        if (index[w] < 0) calls.emplace_back(static_cast<int>(w), 0);
        else if (onStack[w]) low[vi] = std::min(low[vi], index[w]);
        continue;
      }
      // Nothing reached from v leads to an older open module, so v and all above it on the stack
      // form one component.
      if (low[vi] == index[vi]) {
        const int component = static_cast<int>(belowBits_.size());
        std::vector<int> members;
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[static_cast<std::size_t>(w)] = 0;
          componentOf_[static_cast<std::size_t>(w)] = component;
          members.push_back(w);
        } while (w != v);
        std::vector<std::uint64_t> bits(words, 0);
        // Runs once all members have their component number, which tells targets inside from those
        // in finished components, whose sets exist already. With edges 0 to 1, 1 to 0 and 1 to 2,
        // {2} finishes first with an empty set, then {0, 1} gets bits 0, 1 and 2.
        for (int m : members)
          for (int t : edges_[static_cast<std::size_t>(m)]) {
            const auto ti = static_cast<std::size_t>(t);
            bits[ti / 64] |= std::uint64_t{1} << (ti % 64);
            int tc = componentOf_[ti];
            if (tc != component)
              for (std::size_t i = 0; i < words; ++i) bits[i] |= belowBits_[static_cast<std::size_t>(tc)][i];
          }
        belowBits_.push_back(std::move(bits));
      }
      // Copied, because pop_back destroys the entry that v refers to.
      const int finished = v;
      calls.pop_back();
      if (!calls.empty()) {
        const auto parent = static_cast<std::size_t>(calls.back().first);
        low[parent] = std::min(low[parent], low[static_cast<std::size_t>(finished)]);
      }
    }
  }
  dirty_ = false;
  // Makes the narrowings stored under earlier generations stale.
  ++generation_;
}

// ---------------------------------------------------------------------------------------------------------

std::size_t WalkContexts::VectorHash::operator()(const std::vector<int>& v) const {
  std::size_t h = v.size();
  for (int x : v) h = h * 1000003u ^ static_cast<std::size_t>(x);
  return h;
}

std::size_t WalkContexts::VectorHash::operator()(const Overrides& v) const {
  std::size_t h = v.size();
  for (const auto& [k, o] : v) h = (h * 1000003u ^ static_cast<std::size_t>(k)) * 31u + static_cast<std::size_t>(o);
  return h;
}

WalkContexts::WalkContexts(WalkNames& names, ModuleGraph& graph) : names_(names), graph_(graph) {
  // The order fixes the ids: the empty override set gets 0, the default of Context::overrides, and
  // the context without any content, built on it, gets 0 as well.
  internOverrides({});
  intern(Context{0, {}});
}

namespace {

std::vector<int> keyOf(const WalkContexts::Context& c) {
  std::vector<int> key;
  key.reserve(c.exclusions.size() + 1);
  key.push_back(c.overrides);
  key.insert(key.end(), c.exclusions.begin(), c.exclusions.end());
  return key;
}

}  // namespace

// Whether every module that pattern `narrow` matches is matched by `wide` too.
bool WalkContexts::covers(int wide, int narrow) const {
  const WalkNames::Pattern& w = names_.patternAt(wide);
  const WalkNames::Pattern& n = names_.patternAt(narrow);
  // Comparing texts is enough because pattern has turned empty parts into "*". "g:*" covers "g:a"
  // but not "*:a".
  return (w.group == "*" || w.group == n.group) && (w.artifact == "*" || w.artifact == n.artifact);
}

// `patterns` without those that another of them or one of `also` covers (both sorted, distinct).
std::vector<int> WalkContexts::uncovered(const std::vector<int>& patterns, const std::vector<int>& also) const {
  // Only a wildcard covers a pattern other than itself.
  std::vector<int> wildcards;
  for (const std::vector<int>* set : {&patterns, &also})
    for (int q : *set)
      if (names_.patternAt(q).module < 0) wildcards.push_back(q);
  if (wildcards.empty() && also.empty()) return patterns;
  std::vector<int> out;
  out.reserve(patterns.size());
  for (int p : patterns) {
    if (std::binary_search(also.begin(), also.end(), p)) continue;
    // q != p keeps a wildcard from removing itself. Two different patterns cannot cover each
    // other, so no pair drops out together: "g:*", "g:a" and "h:b" leave "g:*" and "h:b".
    if (std::any_of(wildcards.begin(), wildcards.end(), [&](int q) { return q != p && covers(q, p); })) continue;
    out.push_back(p);
  }
  return out;
}

WalkContexts::Context WalkContexts::normalized(const Context& c) {
  // The exclusions are reduced first; the shorter list excludes the same modules and is what the
  // overrides are judged against.
  Context n{c.overrides, uncovered(c.exclusions, {})};
  std::vector<int> excludedModules, wildcards;
  for (int p : n.exclusions) {
    const int module = names_.patternAt(p).module;
    if (module >= 0) excludedModules.push_back(module);
    else wildcards.push_back(p);
  }
  std::sort(excludedModules.begin(), excludedModules.end());
  auto excluded = [&](int module) {
    return std::binary_search(excludedModules.begin(), excludedModules.end(), module) ||
           std::any_of(wildcards.begin(), wildcards.end(), [&](int p) { return names_.matches(p, module); });
  };
  Overrides kept;
  bool changed = false;
  for (const auto& [key, id] : overrideSets_[static_cast<std::size_t>(c.overrides)]) {
    const Override& o = override(id);
    if (excluded(names_.keyModule(key))) {
      changed = true;
      continue;
    }
    // Exclusions that the context makes already are taken out; if none are left and there is no
    // version, the override goes as well.
    std::vector<int> exclusions = o.exclusions.empty() ? std::vector<int>{} : uncovered(o.exclusions, n.exclusions);
    if (o.version.empty() && exclusions.empty()) {
      changed = true;
    } else if (exclusions != o.exclusions) {
      changed = true;
      // o refers into overrides_, which internOverride may reallocate: the version is copied
      // before the call and o is not used after it.
      kept.emplace_back(key, internOverride(Override{o.version, std::move(exclusions)}));
    } else {
      kept.emplace_back(key, id);
    }
  }
  // Waits for the end of the loop, as adding to overrideSets_ could move the set being read.
  if (changed) n.overrides = internOverrides(std::move(kept));
  return n;
}

const WalkContexts::OverridesFacts& WalkContexts::factsOf(int overridesId) {
  const auto at = static_cast<std::size_t>(overridesId);
  // Interned sets do not change, so facts computed once stay right. The reference returned lasts
  // until a later call enlarges this vector.
  if (overrideFacts_.size() <= at) overrideFacts_.resize(overrideSets_.size());
  std::optional<OverridesFacts>& known = overrideFacts_[at];
  if (!known) {
    OverridesFacts f;
    for (const auto& [key, id] : overrideSets_[at]) {
      const Override& o = override(id);
      f.modules.push_back(names_.keyModule(key));
      f.exclusions = f.exclusions || !o.exclusions.empty();
      f.empties = f.empties || (o.version.empty() && o.exclusions.empty());
    }
    std::sort(f.modules.begin(), f.modules.end());
    known = std::move(f);
  }
  return *known;
}

// Whether normalizing could change a context; a quick test for the common case where it cannot.
bool WalkContexts::mayNormalize(const Context& c) {
  const OverridesFacts& f = factsOf(c.overrides);
  if (f.empties) return true;
  if (c.exclusions.empty()) return false;
  if (f.exclusions) return true;
  for (int p : c.exclusions) {
    const int module = names_.patternAt(p).module;
    // A wildcard can cover other patterns or match several modules, so it gets the full pass; an
    // exact exclusion matters here when an override names the same module.
    if (module < 0 || std::binary_search(f.modules.begin(), f.modules.end(), module)) return true;
  }
  return false;
}

int WalkContexts::intern(Context c) {
  std::vector<int> key = keyOf(c);
  auto [it, fresh] = contextIds_.emplace(std::move(key), static_cast<int>(contexts_.size()));
  if (fresh) contexts_.push_back(std::move(c));
  return it->second;
}

int WalkContexts::byEffect(int ctx) {
  const auto at = static_cast<std::size_t>(ctx);
  if (byEffect_.size() <= at) byEffect_.resize(contexts_.size(), -1);
  if (byEffect_[at] < 0) {
    const Context& c = get(ctx);
    // c refers into contexts_, which intern may reallocate; normalized returns its own value, and
    // c is not used after that.
    byEffect_[at] = mayNormalize(c) ? intern(normalized(c)) : ctx;
  }
  return byEffect_[at];
}

int WalkContexts::internOverrides(Overrides o) {
  // Sets are compared element by element, so they must arrive sorted by key id for equal ones to
  // get one id; overrideOf searches by that order too.
  auto [it, fresh] = overrideSetIds_.emplace(o, static_cast<int>(overrideSets_.size()));
  if (fresh) overrideSets_.push_back(std::move(o));
  return it->second;
}

int WalkContexts::internOverride(Override o) {
  auto [it, fresh] = overrideIds_.emplace(std::make_pair(o.version, o.exclusions), static_cast<int>(overrides_.size()));
  if (fresh) overrides_.push_back(std::move(o));
  return it->second;
}

bool WalkContexts::excludes(int ctx, const std::string& group, const std::string& artifact) const {
  // Matches by text, so asking about a module does not give it an id.
  for (int p : get(ctx).exclusions)
    if (names_.patternAt(p).matches(group, artifact)) return true;
  return false;
}

const WalkContexts::Override* WalkContexts::overrideOf(int ctx, const std::string& keyText, const std::string& group,
                                                       const std::string& artifact) {
  const Overrides& o = overrideSets_[static_cast<std::size_t>(get(ctx).overrides)];
  if (o.empty()) return nullptr;
  const int key = names_.key(keyText, group, artifact);
  // Override ids start at 0, so (key, -1) sorts before an entry of that key and lower_bound lands
  // on it. The pointer returned holds until another override is interned.
  auto it = std::lower_bound(o.begin(), o.end(), std::make_pair(key, -1));
  return it != o.end() && it->first == key ? &override(it->second) : nullptr;
}

const WalkContexts::Overrides& WalkContexts::converted(const Management& management) {
  // Cached by address, so a Management must stay alive and unchanged while this object is in use.
  // Values in a std::map do not move as it grows, so the reference returned stays valid.
  auto it = convertedManagement_.find(&management);
  if (it != convertedManagement_.end()) return it->second;
  Overrides out;
  for (const auto& [key, m] : management.entries) {
    std::size_t a = key.find(':'), b = key.find(':', a + 1);
    Override o{m.version, {}};
    for (const auto& e : m.exclusions) o.exclusions.push_back(names_.pattern(e));
    std::sort(o.exclusions.begin(), o.exclusions.end());
    o.exclusions.erase(std::unique(o.exclusions.begin(), o.exclusions.end()), o.exclusions.end());
    // Group and artifact come from the key text: in "org.x:lib:jar", a is 5 and b is 9, which
    // gives "org.x" and "lib".
    out.emplace_back(names_.key(key, key.substr(0, a), key.substr(a + 1, b - a - 1)), internOverride(std::move(o)));
  }
  // Key ids follow the order of first use, not the text, so the entries need sorting before merged
  // can step through them.
  std::sort(out.begin(), out.end());
  return convertedManagement_.emplace(&management, std::move(out)).first->second;
}

// The overrides below a module: the ones from above win, and for a key that both name, a version from
// above wins while a missing one lets the module's own through; exclusions add up.
int WalkContexts::merged(int overridesId, const Management& management) {
  if (management.entries.empty()) return overridesId;
  auto memo = mergeMemo_.find({overridesId, &management});
  if (memo != mergeMemo_.end()) return memo->second;
  const Overrides& own = converted(management);
  const Overrides base = overrideSets_[static_cast<std::size_t>(overridesId)];
  Overrides out;
  out.reserve(base.size() + own.size());
  std::size_t i = 0, j = 0;
  while (i < base.size() || j < own.size()) {
    // Both lists are sorted by key id and the smaller key goes out first, so out is sorted without
    // another pass.
    if (j == own.size() || (i < base.size() && base[i].first < own[j].first)) {
      out.push_back(base[i++]);
    } else if (i == base.size() || own[j].first < base[i].first) {
      out.push_back(own[j++]);
    } else {
      const Override& above = override(base[i].second);
      const Override& here = override(own[j].second);
      // A version "" above and "2.0" here give "2.0"; "1.0" above and "2.0" here give "1.0".
      Override m{above.version.empty() ? here.version : above.version, sortedUnion(above.exclusions, here.exclusions)};
      out.emplace_back(base[i].first, m == above ? base[i].second : internOverride(std::move(m)));
      ++i;
      ++j;
    }
  }
  int id = internOverrides(std::move(out));
  mergeMemo_.emplace(std::make_pair(overridesId, &management), id);
  return id;
}

int WalkContexts::child(int ctx, const Management& management, std::vector<int> exclusions) {
  // Callers may pass the ids in any order and repeated; sortedUnion and the lookup of equal
  // contexts need them sorted and distinct.
  std::sort(exclusions.begin(), exclusions.end());
  exclusions.erase(std::unique(exclusions.begin(), exclusions.end()), exclusions.end());
  const Context& c = get(ctx);
  // merged adds to the override tables but not to contexts_, so c stays valid until next is
  // complete.
  Context next{merged(c.overrides, management), sortedUnion(c.exclusions, exclusions)};
  return intern(std::move(next));
}

int WalkContexts::narrowed(int ctx, int module, std::vector<int>& dropped) {
  // Comes before the memo is read: a POM recorded since may put a dropped module below this one,
  // and the new generation then rejects the stored answer.
  const std::size_t generation = graph_.refresh(names_);
  auto memo = narrowMemo_.find({ctx, module});
  if (memo == narrowMemo_.end() || memo->second.generation != generation) {
    const Context& c = get(ctx);
    Narrowing n{0, 0, {}};
    Context kept;
    for (int p : c.exclusions) {
      if (graph_.below(names_, module, p)) kept.exclusions.push_back(p);
      else n.dropped.push_back(p);
    }
    Overrides keptOverrides;
    for (const auto& entry : overrideSets_[static_cast<std::size_t>(c.overrides)]) {
      int m = names_.keyModule(entry.first);
      const auto& [g, a] = names_.moduleName(m);
      // The module has an id already, so pattern adds no module and g and a stay valid. A dropped
      // override is reported as the exact pattern of its module.
      int p = names_.pattern(g, a);
      if (graph_.below(names_, module, p)) keptOverrides.push_back(entry);
      else n.dropped.push_back(p);
    }
    kept.overrides = internOverrides(std::move(keptOverrides));
    std::sort(n.dropped.begin(), n.dropped.end());
    // Several keys can name one module, differing in type for example, and would list its pattern
    // twice.
    n.dropped.erase(std::unique(n.dropped.begin(), n.dropped.end()), n.dropped.end());
    n.ctx = byEffect(intern(std::move(kept)));
    n.generation = generation;
    memo = narrowMemo_.insert_or_assign({ctx, module}, std::move(n)).first;
  }
  // Done on a memo hit as well, so the caller learns what was left out each time. dropped must
  // come in sorted: {1, 7} with {2, 7} from here gives {1, 2, 7}.
  std::vector<int> all = sortedUnion(dropped, memo->second.dropped);
  dropped.swap(all);
  return memo->second.ctx;
}

}  // namespace resolver
