/*
 * Settles which version of a module to use when several constraints ask for it. ModuleConstraints
 * gathers the distinct constraints and who asked for them, reconcile picks one version that suits
 * them, and followRelocations repeats that choice when a POM moves a version elsewhere within the
 * same module. VersionRelocations remembers where each version ends up. Resolver failures in
 * choosing travel inside the Reconciled result as an exception pointer, so callers must look at
 * its error as well as its version.
 */
#include "resolver/Constraints.hpp"

#include <algorithm>

#include "resolver/Cache.hpp"

namespace resolver {

namespace {
constexpr std::size_t kShownConstraints = 24;
}

// Returns true only for a text not seen before; texts are compared as written. A repeat merely
// records a further asker. The askedBy pointer is kept, so the coordinates must outlive this
// object; null means requested directly.
bool ModuleConstraints::add(const std::string& text, const Coordinates* askedBy) {
  auto [it, fresh] = index_.emplace(text, asked_.size());
  if (fresh) {
    asked_.push_back(Asked{VersionConstraint::parse(text), askedBy, {}});
    if (!asked_.back().constraint.isPlain()) ++dynamic_;
    return true;
  }
  Asked& a = asked_[it->second];
  if (askedBy != a.askedBy) a.others.insert(askedBy);
  return false;
}

std::string ModuleConstraints::describe() const {
  std::string s;
  std::size_t shown = 0;
  for (const auto& a : asked_) {
    // With 30 constraints, 24 are written out, followed by ", and 6 more".
    if (shown == kShownConstraints) {
      s += ", and " + std::to_string(asked_.size() - shown) + " more";
      break;
    }
    if (shown++) s += ", ";
    s += a.constraint.text() + (a.askedBy ? " (from " + a.askedBy->text() : " (requested");
    if (!a.others.empty()) s += " and " + std::to_string(a.others.size()) + " more";
    s += ")";
  }
  return s;
}

// A loop is remembered like a version, so asking again throws the same error without another walk.
const std::string& VersionRelocations::target(const std::string& module, const std::string& version) {
  std::string key = module + ":" + version;
  auto known = found_.find(key);
  if (known == found_.end()) known = found_.emplace(std::move(key), follow(coordinatesOf(module, version))).first;
  if (known->second.loop) std::rethrow_exception(known->second.loop);
  return known->second.version;
}

VersionRelocations::Found VersionRelocations::follow(Coordinates from) {
  std::vector<std::string> chain{from.version};
  Found f;
  try {
    while (true) {
      std::optional<Coordinates> next;
      try {
        next = store_.project(from).relocation;
      } catch (const ResolverError&) {
      }
      if (!next || next->group != from.group || next->artifact != from.artifact) break;
      // The chain holds each version passed, so 1 to 2 and back to 1 stops here instead of running
      // forever.
      if (std::find(chain.begin(), chain.end(), next->version) != chain.end()) {
        std::string text;
        for (const auto& v : chain) text += v + " -> ";
        throw ResolutionError("The relocations of " + from.group + ":" + from.artifact + " loop: " + text +
                              next->version);
      }
      chain.push_back(next->version);
      from.version = next->version;
    }
    f.version = chain.back();
  } catch (const ResolverError&) {
    f.loop = std::current_exception();
  }
  return f;
}

// The highest plain version wins if every dynamic constraint contains it: 1.2, 1.5 and [1.0,2.0)
// give 1.5. With plain 3.0 that range lies wholly below, which is a conflict. With plain 1.0 and
// [1.2,2.0), the highest candidate in the range is taken.
Reconciled reconcile(const std::string& module, const ModuleConstraints& constraints, ModuleStore& store,
                     VersionRelocations* relocations) {
  Reconciled out;
  std::optional<std::string> bestPlain;
  std::vector<VersionConstraint> dynamic;
  bool needListing = false;
  for (const auto& a : constraints.all()) {
    const VersionConstraint& c = a.constraint;
    if (c.isPlain()) {
      try {
        const std::string& v = relocations ? relocations->target(module, c.text()) : c.text();
        if (!bestPlain || compareVersions(v, *bestPlain) > 0) bestPlain = v;
      } catch (const ResolverError&) {
        if (!out.error) out.error = std::current_exception();
      }
    } else {
      dynamic.push_back(c);
      needListing = needListing || !c.exactVersion();
    }
  }
  // This version stays in place if a later step fails, next to the error.
  out.version = bestPlain;
  if (dynamic.empty() || out.error) return out;
  try {
    std::vector<std::string> candidates;
    if (needListing) {
      const Coordinates any = coordinatesOf(module, {});
      const ModuleStore::Versions& listed = store.versions(any.group, any.artifact);
      for (auto& c : dynamic) c = c.resolvedAgainst(listed.versions, listed.release);
      candidates = listed.versions;
    }
    // An exact version may be absent from the listing, so it is added as a candidate itself.
    for (const auto& c : dynamic)
      if (auto e = c.exactVersion()) candidates.push_back(*e);
    auto allow = [&](const std::string& v) {
      for (const auto& c : dynamic)
        if (!c.contains(v)) return false;
      return true;
    };
    if (bestPlain) {
      if (allow(*bestPlain)) return out;
      for (const auto& c : dynamic)
        if (c.allBelow(*bestPlain))
          throw ResolutionError("Conflicting versions of " + module + ": " + *bestPlain + " is above the range " +
                                c.text() + " (constraints: " + constraints.describe() + ")");
    }
    std::optional<std::string> best;
    for (const auto& v : candidates)
      if (allow(v) && (!best || compareVersions(v, *best) > 0)) best = v;
    if (!best)
      throw ResolutionError("No version of " + module + " satisfies " + constraints.describe() +
                            (candidates.empty() ? " (the repositories list no versions)" : ""));
    out.version = relocations ? relocations->target(module, *best) : *best;
  } catch (const ResolverError&) {
    out.error = std::current_exception();
  }
  return out;
}

Reconciled followRelocations(const std::string& module, const ModuleConstraints& constraints, ModuleStore& store,
                             VersionRelocations& relocations, Reconciled asAsked) {
  auto moves = [&](const std::string& version) {
    try {
      return relocations.target(module, version) != version;
    } catch (const ResolverError&) {
      // A loop counts as a move, so that reconcile runs and records the error in its result.
      return true;
    }
  };
  bool moved = asAsked.version && moves(*asAsked.version);
  // Plain versions that lost matter too: with 1.0 and 2.0 asked, a relocation of 1.0 to 3.0
  // changes the winner from 2.0 to 3.0.
  for (const auto& a : constraints.all())
    if (!moved && a.constraint.isPlain()) moved = moves(a.constraint.text());
  return moved ? reconcile(module, constraints, store, &relocations) : asAsked;
}

}  // namespace resolver
