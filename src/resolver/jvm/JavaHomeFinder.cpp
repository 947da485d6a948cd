/*
 * Resolves a JVM id to a Java home in stages: the index gives the archive address, the archive
 * cache gives an unpacked tree, and the tree is checked for its one home folder. The index is
 * loaded on first need and kept in the object for later lookups. Failed downloads are rethrown
 * with the module or runtime they concern. A downloaded file that proves unreadable is handed back
 * for discarding, together with the identity it had before it was read.
 */
#include "resolver/jvm/JavaHomeFinder.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/Errors.hpp"
#include "platform/Text.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"
#include "resolver/jvm/ArchiveUnpacker.hpp"
#include "resolver/jvm/JavaProgram.hpp"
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
  // index_ is filled only after a successful parse, so a call after a failure starts again with
  // the fetch. The returned reference points into this object.
  if (index_) return *index_;
  const std::string module =
      std::string(JvmPlatform::kIndexOrganization) + ":" + platform_.indexModule() + ":" + indexVersion_;
  fs::path jar;
  try {
    jar = downloads_.moduleJar(JvmPlatform::kIndexOrganization, platform_.indexModule(), indexVersion_);
  } catch (const std::exception& e) {
    // Fatal errors pass through unwrapped; others become the nested cause of a JvmIndexError that
    // repeats their text.
    if (platform::isFatal(e)) throw;
    std::throw_with_nested(JvmIndexError("Cannot fetch the JVM index " + module + ": " + e.what()));
  }
  // The messages name the jar: a broken one in the download cache is the file to delete.
  const std::string source = module + " (" + resolver::displayPath(jar) + ")";
  // Taken before the jar is read, so that discard can compare the file on disk with the one that
  // failed here.
  const std::optional<resolver::FileIdentity> seen = resolver::identityOf(jar);
  std::optional<std::string> json;
  try {
    json = readZipEntry(jar, platform_.indexEntry());
    // An absent entry gives no value and leads to the older name; a damaged jar throws instead and
    // skips this second try.
    if (!json) json = readZipEntry(jar, JvmPlatform::kLegacyIndexEntry);
  } catch (const UnreadableArchiveError& e) {
    // Cut short or damaged: kept, it would fail every later run.
    const std::string note = seen ? downloads_.discard(jar, *seen) : "";
    std::throw_with_nested(JvmIndexError("Cannot read the JVM index " + module + ": " + e.what() + note));
  }
  if (!json) {
    throw JvmIndexError("The JVM index " + source + " holds neither " + platform_.indexEntry() + " nor " +
                        JvmPlatform::kLegacyIndexEntry);
  }
  index_.emplace(JvmIndex::parse(*json, source));
  return *index_;
}

fs::path JavaHomeFinder::javaHomeIn(const fs::path& unpacked, const std::string& archive) {
  std::vector<std::string> visible;
  // Hidden entries do not count: a tree with ".meta" and "jdk-21" has the home "jdk-21".
  for (const auto& entry : fs::directory_iterator(unpacked)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) visible.push_back(std::move(name));
  }
  const std::string expected = ", where a Java runtime archive holds one folder, the Java home";
  if (visible.empty()) throw ArchiveError("The Java runtime archive " + archive + " holds nothing" + expected);
  if (visible.size() > 1) {
    // Directory iteration has no set order, so sorting keeps the message the same from run to run.
    // Seven entries show as five names and "...".
    std::sort(visible.begin(), visible.end());
    std::string names;
    for (std::size_t i = 0; i < visible.size() && i < 5; ++i) names += (i ? ", " : "") + visible[i];
    if (visible.size() > 5) names += ", ...";
    throw ArchiveError("The Java runtime archive " + archive + " holds " + std::to_string(visible.size()) +
                       " top-level entries (" + names + ")" + expected);
  }
  const fs::path home = unpacked / visible.front();
  std::error_code ec;
  if (!fs::is_directory(home, ec))
    throw ArchiveError("The Java runtime archive " + archive + " holds the file " + visible.front() + expected);
  if (!hasJavaProgram(home))
    throw ArchiveError("The Java runtime archive " + archive + " has no executable bin/java in its folder " +
                       visible.front());
  return home;
}

fs::path JavaHomeFinder::find(const std::string& jvmId) {
  if (jvmId == kSystemJvmId) {
    if (auto home = systemJavaHome()) return fs::path(*home);
    throw SystemJvmNotFoundError(
        "No system JVM found: JAVA_HOME is not set and no java program is on the executable search path");
  }
  // A bare "21" is looked up as "temurin:21". The entry may name a longer version, such as
  // "21.0.2", and the messages below show that one.
  JvmIndexEntry entry = index().find(JvmId::parse(jvmId, platform_.defaultDistribution()));
  const std::string archive = platform::text::printable(resolver::displayUrl(entry.archive.url));
  const std::string runtime = platform::text::printable(entry.distribution + ":" + entry.version);
  // The archive file as it was before it was unpacked: removed again if it turns out unreadable.
  std::optional<std::pair<fs::path, resolver::FileIdentity>> downloaded;
  // Runs only if the archive cache asks for the file. Until then downloaded stays empty, and the
  // handler below has nothing to discard.
  const auto download = [&] {
    try {
      fs::path file = downloads_.file(entry.archive.url);
      if (auto seen = resolver::identityOf(file)) downloaded.emplace(file, *seen);
      return file;
    } catch (const std::exception& e) {
      if (platform::isFatal(e)) throw;
      std::throw_with_nested(
          platform::IOError("Cannot download the Java runtime " + runtime + " from " + archive + ": " + e.what()));
    }
  };
  fs::path unpacked;
  try {
    // Nothing is put in place that holds no Java home.
    unpacked = archives_.get(entry.archive, download, [&](const fs::path& tree) { javaHomeIn(tree, archive); });
  } catch (const UnreadableArchiveError& e) {
    const std::string note = downloaded ? downloads_.discard(downloaded->first, downloaded->second) : "";
    // With no note to add, the original exception goes on unchanged; otherwise a new one of the
    // same type carries the note at its end.
    if (note.empty()) throw;
    throw UnreadableArchiveError(e.what() + note);
  }
  // The check passed to get drops the path it finds, so the home is worked out again from the
  // final folder.
  return javaHomeIn(unpacked, archive);
}

}  // namespace resolver::jvm
