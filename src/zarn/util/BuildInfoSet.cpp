/*
 * Parses an embedded properties text into a map and looks up single keys in it.
 */
#include "zarn/util/BuildInfoSet.hpp"

#include "platform/Errors.hpp"
#include "platform/Properties.hpp"
#include "zarn/util/Resources.hpp"

namespace zarn::util {

std::map<std::string, std::string> loadBuildInfo(const std::string& resourceName, const std::string& shortName) {
  auto text = embeddedResource(resourceName);
  if (!text) throw platform::IOError("Could not load resource " + shortName);
  return platform::properties::parseText(*text);
}

const std::string& valueOf(const std::map<std::string, std::string>& set, const std::string& key) {
  // Static because the function returns a reference, which must outlive the call even when the key
  // is absent.
  static const std::string empty;
  auto it = set.find(key);
  return it == set.end() ? empty : it->second;
}

}  // namespace zarn::util
