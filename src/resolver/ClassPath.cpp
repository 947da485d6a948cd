// Module resolution to artifact files.
#include "resolver/Cache.hpp"

namespace resolver {

std::vector<std::filesystem::path> fetchClassPath(const std::vector<std::string>&, const std::vector<Repository>&,
                                                  FileCache&, const ResolveOptions&) {
  throw ResolutionError("module resolution is not part of this build yet");
}

}  // namespace resolver
