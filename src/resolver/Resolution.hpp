#pragma once
// The dependency graph of a set of root modules: followed in the runtime sense, exclusions and inherited
// dependency management applied, every constraint on a module reconciled (ranges intersected, the highest
// version winning), and the modules listed breadth first.

#include <cstddef>
#include <string>
#include <vector>

#include "resolver/ModuleStore.hpp"

namespace resolver {

struct ResolvedModule {
  Coordinates id;
  std::string type;        // "jar" when none was given
  std::string classifier;  // empty when none
  const Project* project;  // owned by the store
};

// The modules in class-path order. ResolutionError for a module that cannot be resolved or for versions
// that cannot be reconciled, once the graph has settled (see ResolveOptions for the last parameter).
std::vector<ResolvedModule> resolveGraph(ModuleStore& store, const std::vector<Dependency>& roots,
                                         std::size_t exactContextsPerModule = 8);

// "group:artifact:version" as a root dependency. ResolutionError for another form.
Dependency parseModule(const std::string& text);

}  // namespace resolver
