/*
 * Turns a JVM id into a Java home folder. The system id is answered from the machine without
 * touching the index; another id goes through index(), which fetches and parses the index jar
 * once, then through the archive cache, and javaHomeIn picks the folder within the unpacked tree.
 * Download failures are wrapped in an error that says what was being fetched, with the cause
 * nested inside.
 */
#include "resolver/jvm/JavaHomeFinder.hpp"

#include <exception>

#include "platform/Errors.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"
#include "resolver/jvm/ArchiveUnpacker.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/SystemJava.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

JavaHomeFinder::JavaHomeFinder(JvmDownloads& downloads, ArchiveCache archives, std::string indexVersion,
                               JvmPlatform platform)
    : downloads_(downloads),
      archives_(std::move(archives)),
      indexVersion_(std::move(indexVersion)),
      platform_(std::move(platform)) {}

const JvmIndex& JavaHomeFinder::index() {
  // index_ is filled as the last step, so a failed attempt leaves it empty and the next call
  // starts over.
  if (index_) return *index_;
  const std::string module =
      std::string(JvmPlatform::kIndexOrganization) + ":" + platform_.indexModule() + ":" + indexVersion_;
  fs::path jar;
  try {
    jar = downloads_.moduleJar(JvmPlatform::kIndexOrganization, platform_.indexModule(), indexVersion_);
  } catch (const std::exception& e) {
    // Fatal errors pass through unchanged instead of being reported as a failed fetch.
    if (platform::isFatal(e)) throw;
    std::throw_with_nested(JvmIndexError("Cannot fetch the JVM index " + module + ": " + e.what()));
  }
  // The messages name the jar: a broken one in the download cache is the file to delete.
  const std::string source = module + " (" + resolver::displayPath(jar) + ")";
  std::optional<std::string> json = readZipEntry(jar, platform_.indexEntry());
  if (!json) json = readZipEntry(jar, JvmPlatform::kLegacyIndexEntry);
  if (!json) {
    throw JvmIndexError("The JVM index " + source + " holds neither " + platform_.indexEntry() + " nor " +
                        JvmPlatform::kLegacyIndexEntry);
  }
  index_.emplace(JvmIndex::parse(*json, source));
  return *index_;
}

fs::path JavaHomeFinder::javaHomeIn(const fs::path& unpacked) {
  std::optional<fs::path> only;
  int visible = 0;
  for (const auto& entry : fs::directory_iterator(unpacked)) {
    // A tree holding "jdk-21" and ".notes" gives "jdk-21"; one holding "bin" and "lib" gives the
    // unpacked folder itself.
    if (entry.path().filename().string().rfind('.', 0) == 0) continue;
    ++visible;
    only = entry.path();
  }
  std::error_code ec;
  // With the error code, a folder that cannot be examined counts as no folder instead of throwing.
  if (visible == 1 && fs::is_directory(*only, ec)) return *only;
  return unpacked;
}

fs::path JavaHomeFinder::find(const std::string& jvmId) {
  if (jvmId == kSystemJvmId) {
    if (auto home = systemJavaHome()) return fs::path(*home);
    throw SystemJvmNotFoundError(
        "No system JVM found: JAVA_HOME is not set and no java program is on the executable search path");
  }
  JvmIndexEntry entry = index().find(JvmId::parse(jvmId, platform_.defaultDistribution()));
  // The download is passed as a function so that the cache can skip it when the runtime is already
  // unpacked.
  fs::path unpacked = archives_.get(entry.archive, [&] {
    try {
      return downloads_.file(entry.archive.url);
    } catch (const std::exception& e) {
      if (platform::isFatal(e)) throw;
      std::throw_with_nested(platform::IOError("Cannot download the Java runtime " + entry.distribution + ":" +
                                               entry.version + " from " + resolver::displayUrl(entry.archive.url) +
                                               ": " + e.what()));
    }
  });
  return javaHomeIn(unpacked);
}

}  // namespace resolver::jvm
