#pragma once
// A set of build constants read once, on first use, from an embedded properties text.

#include <map>
#include <string>

namespace zarn::util {

// The entries of the embedded properties text of the resource. A resource that is missing fails with
// "Could not load resource <short name>".
std::map<std::string, std::string> loadBuildInfo(const std::string& resourceName, const std::string& shortName);

// The value of a key of a loaded set; an absent key gives the empty text.
const std::string& valueOf(const std::map<std::string, std::string>& set, const std::string& key);

}  // namespace zarn::util
