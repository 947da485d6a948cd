#pragma once
// The versions that a maven-metadata.xml lists.

#include <string>
#include <string_view>
#include <vector>

namespace resolver {

struct VersionListing {
  std::vector<std::string> versions;
  std::string release;  // <release>, empty when absent
};

// ResolutionError "Malformed metadata <source>: ..." for a text that is not one.
VersionListing parseMetadata(std::string_view text, const std::string& source);

}  // namespace resolver
