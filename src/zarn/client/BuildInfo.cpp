/*
 * Answers each accessor by looking up one key in one of two property sets. Each set has its own
 * holder, a function-local static constructed at the first call that needs it, so asking for a
 * Versions value does not touch the BuildInfo set.
 */
#include "zarn/client/BuildInfo.hpp"

#include "platform/Lazy.hpp"
#include "zarn/util/BuildInfoSet.hpp"

namespace zarn::client {

namespace {

using Set = std::map<std::string, std::string>;

const Set& buildInfo() {
  // Being static, the holder outlives the call, which the returned reference relies on.
  static platform::ComponentInit<Set> values("zarn.client.BuildInfo", [] {
    return util::loadBuildInfo("zarn/client/BuildInfo.buildinfo.properties", "BuildInfo.buildinfo.properties");
  });
  return values.get();
}

const Set& versions() {
  static platform::ComponentInit<Set> values("zarn.client.Versions", [] {
    return util::loadBuildInfo("zarn/client/Versions.buildinfo.properties", "Versions.buildinfo.properties");
  });
  return values.get();
}

}  // namespace

const std::string& BuildInfo::defaultJvmVersion() { return util::valueOf(buildInfo(), "defaultJvmVersion"); }
const std::string& BuildInfo::zarnVersion() { return util::valueOf(buildInfo(), "zarnVersion"); }
const std::string& Versions::coursierJvmIndexVersion() { return util::valueOf(versions(), "coursierJvmIndexVersion"); }
const std::string& Versions::jlineNativeVersion() { return util::valueOf(versions(), "jlineNativeVersion"); }

}  // namespace zarn::client
