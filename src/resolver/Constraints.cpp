/*
 * Collects the version constraints put on one module and settles on one version. Each distinct
 * text is filed once together with who asked for it, and that record also supplies the wording of
 * the conflict messages. For the result, plain versions compete by height while the other
 * constraints must all allow it. The repositories' listing is read only when one of those others
 * has no exact version of its own.
 */
#include "resolver/Constraints.hpp"

#include "resolver/Cache.hpp"

namespace resolver {

namespace {
constexpr std::size_t kShownConstraints = 24;
}

bool ModuleConstraints::add(const std::string& text, const Coordinates* askedBy) {
  // The index maps a text to its place in asked_, and emplace leaves a known text as it is. Askers
  // are compared by address, so one that asks twice is counted once.
  auto [it, fresh] = index_.emplace(text, asked_.size());
  if (fresh) {
    asked_.push_back(Asked{VersionConstraint::parse(text), askedBy, {}});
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

Reconciled reconcile(const std::string& module, const ModuleConstraints& constraints, ModuleStore& store) {
  Reconciled out;
  std::optional<std::string> bestPlain;
  std::vector<VersionConstraint> dynamic;
  bool needListing = false;
  for (const auto& a : constraints.all()) {
    const VersionConstraint& c = a.constraint;
    if (c.isPlain()) {
      if (!bestPlain || compareVersions(c.text(), *bestPlain) > 0) bestPlain = c.text();
    } else {
      dynamic.push_back(c);
      needListing = needListing || !c.exactVersion();
    }
  }
  out.version = bestPlain;
  if (dynamic.empty()) return out;
  try {
    std::vector<std::string> candidates;
    if (needListing) {
      std::size_t colon = module.find(':');
      const ModuleStore::Versions& listed = store.versions(module.substr(0, colon), module.substr(colon + 1));
      for (auto& c : dynamic) c = c.resolvedAgainst(listed.versions, listed.release);
      candidates = listed.versions;
    }
    for (const auto& c : dynamic)
      if (auto e = c.exactVersion()) candidates.push_back(*e);
    auto allow = [&](const std::string& v) {
      for (const auto& c : dynamic)
        if (!c.contains(v)) return false;
      return true;
    };
    if (bestPlain) {
      // A plain version that the other constraints allow wins even over a higher listed one: 1.5
      // with [1.0,2.0] stays 1.5.
      if (allow(*bestPlain)) return out;
      for (const auto& c : dynamic)
        if (c.allBelow(*bestPlain))
          throw ResolutionError("Conflicting versions of " + module + ": " + *bestPlain + " is above the range " +
                                c.text() + " (constraints: " + constraints.describe() + ")");
    }
    // Reached without a plain version, or with one that is above no range. Plain 1.0 with
    // [1.2,2.0] and a listing of 1.2, 1.5 and 2.1 gives 1.5.
    std::optional<std::string> best;
    for (const auto& v : candidates)
      if (allow(v) && (!best || compareVersions(v, *best) > 0)) best = v;
    if (!best)
      throw ResolutionError("No version of " + module + " satisfies " + constraints.describe() +
                            (candidates.empty() ? " (the repositories list no versions)" : ""));
    out.version = best;
  } catch (const ResolverError&) {
    // The version still holds the highest plain one, if any, so the caller can walk on with it.
    out.error = std::current_exception();
  }
  return out;
}

}  // namespace resolver
