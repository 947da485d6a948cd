/*
 * Cuts an id into distribution and version at one separator, and rejects it if either part is
 * empty.
 */
#include "resolver/jvm/JvmId.hpp"

#include "platform/Text.hpp"
#include "resolver/jvm/JvmErrors.hpp"

namespace resolver::jvm {

JvmId JvmId::parse(std::string_view text, const std::string& defaultDistribution) {
  std::size_t split = text.find('@');
  // "@" wins even when a ":" comes before it: "a:b@1" gives "a:b" and "1", while "zulu:21" splits
  // at its ":".
  if (split == std::string_view::npos) split = text.find(':');
  JvmId id = split == std::string_view::npos
                 ? JvmId{defaultDistribution, std::string(text)}
                 : JvmId{std::string(text.substr(0, split)), std::string(text.substr(split + 1))};
  if (id.distribution.empty() || id.version.empty()) {
    throw JvmNotFoundError("Invalid JVM id \"" + platform::text::printable(text) +
                           "\": expected a version (\"21\") or a distribution and a version (\"zulu:21\")");
  }
  return id;
}

}  // namespace resolver::jvm
