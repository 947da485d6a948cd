#pragma once
// The version constraints that a walk of the graph puts on one module, and their reconciliation: ranges of
// every form intersected, the highest plain version winning, a plain version above a range a conflict.

#include <cstddef>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "resolver/ModuleStore.hpp"
#include "resolver/Version.hpp"

namespace resolver {

// Each distinct constraint once, with the first module that asked for it (none for a requested module)
// and how many others did.
class ModuleConstraints {
 public:
  struct Asked {
    VersionConstraint constraint;
    const Coordinates* askedBy;  // owned by the module store
    std::set<const Coordinates*> others;
  };

  // Whether the text is new for this module.
  bool add(const std::string& text, const Coordinates* askedBy);
  const std::vector<Asked>& all() const { return asked_; }
  bool empty() const { return asked_.empty(); }
  // Whether every constraint is a plain version.
  bool plain() const { return dynamic_ == 0; }
  // "[1.1,2.0] (from g:a:1), 3.0 (from g:b:2 and 3 more)", at most a few dozen of them.
  std::string describe() const;

 private:
  std::vector<Asked> asked_;
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t dynamic_ = 0;  // constraints that are no plain version
};

// Relocations of a module to another of its own versions: wherever such a version is asked for, the
// version at the end of its chain is asked for instead. Remembers what it found, for one resolution.
class VersionRelocations {
 public:
  explicit VersionRelocations(ModuleStore& store) : store_(store) {}
  // The version of the module ("group:artifact") asked for instead of `version`: itself unless its POM
  // relocates it within the module (a POM that cannot be had relocates nothing). ResolutionError naming the
  // versions for a chain that loops.
  const std::string& target(const std::string& module, const std::string& version);

 private:
  struct Found {
    std::string version;
    std::exception_ptr loop;
  };
  Found follow(Coordinates from);
  ModuleStore& store_;
  std::unordered_map<std::string, Found> found_;  // by group:artifact:version
};

struct Reconciled {
  // The version the module is walked with: the reconciled one, or on a conflict the highest plain version
  // (none when there is no plain one).
  std::optional<std::string> version;
  // The conflict, "no version satisfies", or a listing that could not be read; null when none.
  std::exception_ptr error;
};

// With relocations, plain versions and the version that ranges give are taken through the relocations
// within the module first; without, the versions as asked are reconciled (a first guess, whose POM can
// be fetched ahead). Never throws for what the repositories hold: failures come back in `error`.
Reconciled reconcile(const std::string& module, const ModuleConstraints& constraints, ModuleStore& store,
                     VersionRelocations* relocations);
// What reconcile with the relocations gives, from what it gave without them (`asAsked`): the same unless
// a relocation within the module moves one of the versions.
Reconciled followRelocations(const std::string& module, const ModuleConstraints& constraints, ModuleStore& store,
                             VersionRelocations& relocations, Reconciled asAsked);

}  // namespace resolver
