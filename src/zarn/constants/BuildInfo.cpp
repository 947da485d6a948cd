/*
 * Looks up build values by key in one map that the accessors share through set().
 */
#include "zarn/constants/BuildInfo.hpp"

#include "platform/Lazy.hpp"
#include "zarn/util/BuildInfoSet.hpp"

namespace zarn::constants {

namespace {

// The holder is a function-local static, built on the first call and kept afterwards, so the
// reference returned here stays usable after the call.
const std::map<std::string, std::string>& set() {
  static platform::ComponentInit<std::map<std::string, std::string>> values("zarn.constants.BuildInfo", [] {
    return util::loadBuildInfo("zarn/constants/BuildInfo.buildinfo.properties", "BuildInfo.buildinfo.properties");
  });
  return values.get();
}

}  // namespace

const std::string& BuildInfo::coursierJvmIndexVersion() { return util::valueOf(set(), "coursierJvmIndexVersion"); }
const std::string& BuildInfo::zarnBinPlatform() { return util::valueOf(set(), "zarnBinPlatform"); }
const std::string& BuildInfo::zarnDocUrl() { return util::valueOf(set(), "zarnDocUrl"); }
const std::string& BuildInfo::zarnVersion() { return util::valueOf(set(), "zarnVersion"); }

}  // namespace zarn::constants
