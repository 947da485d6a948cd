#pragma once
// A reference resolver for property tests: the resolution rules written out in the plainest way, over the
// model of a random repository (RandomRepository.hpp) rather than its files. It shares no code with the
// resolution layer, not even the version order (the model's versions are plain numbers), so that a rule
// broken there is not broken here the same way. Slow on purpose: every path keeps its whole context.

#include <string>
#include <vector>

#include "RandomRepository.hpp"

namespace resolvertest {

struct ReferenceOutcome {
  std::vector<std::string> classPath;  // paths relative to the repository root, in order
  std::string error;                   // a kind (see errorKind), empty on success
  std::string detail;                  // what went wrong, for the failure report
};

ReferenceOutcome referenceResolve(const ModelRepository& repo);

// The kind of a resolution error message: conflict, no-version, missing-version, not-found, unsettled,
// cycle, relocation-loop, missing-jar; "other" for anything else.
std::string errorKind(const std::string& message);

}  // namespace resolvertest
