/*
 * Finds the home folder of the Java runtime for a JVM id through a finder that works on the
 * download cache, the default repositories and the archive cache; errors pass to the caller
 * unchanged.
 */
#include "resolver/Cache.hpp"
#include "resolver/jvm/ArchiveCache.hpp"
#include "resolver/jvm/CacheDownloads.hpp"
#include "resolver/jvm/JavaHomeFinder.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/launcher/CoursierClient.hpp"

namespace zarn::launcher {

std::string CoursierClient::resolveJavaHome(const std::string& jvmId, const std::optional<std::string>& indexVersion) {
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::standard());
  resolver::jvm::CacheDownloads downloads(cache, resolver::defaultRepositories());
  // Without an index version from the caller, the one named by the client's build information is
  // used.
  resolver::jvm::JavaHomeFinder finder(downloads,
                                       resolver::jvm::ArchiveCache(resolver::jvm::ArchiveCache::defaultLocation()),
                                       indexVersion.value_or(client::Versions::coursierJvmIndexVersion()));
  std::string home = finder.find(jvmId).string();
  return home;
}

}  // namespace zarn::launcher
