/*
 * Answers build constants by key from one properties map, which is loaded on first use and shared
 * by the accessors.
 */
#include "zarn/util/BuildInfo.hpp"

#include "platform/Lazy.hpp"
#include "zarn/util/BuildInfoSet.hpp"

namespace zarn::util {

namespace {

// A load failure surfaces in whichever accessor is called first, not at program start.
const std::map<std::string, std::string>& set() {
  static platform::ComponentInit<std::map<std::string, std::string>> values("zarn.util.BuildInfo", [] {
    return loadBuildInfo("zarn/util/BuildInfo.buildinfo.properties", "BuildInfo.buildinfo.properties");
  });
  return values.get();
}

}  // namespace

// The references point into the shared map, or to valueOf's static empty text, so no copy is made.
const std::string& BuildInfo::zarnBinPlatform() { return valueOf(set(), "zarnBinPlatform"); }
const std::string& BuildInfo::zarnVersion() { return valueOf(set(), "zarnVersion"); }
const std::string& BuildInfo::engineJavaRelease() { return valueOf(set(), "engineJavaRelease"); }
const std::string& BuildInfo::engineCompilerVersion() { return valueOf(set(), "engineCompilerVersion"); }
const std::string& BuildInfo::engineTestRunnerVersion() { return valueOf(set(), "engineTestRunnerVersion"); }

}  // namespace zarn::util
