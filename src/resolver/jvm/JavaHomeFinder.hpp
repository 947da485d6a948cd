#pragma once
// Finds the home folder of a Java runtime for a JVM id: "system" is the machine's own runtime; any other id
// is looked up in the JVM index, and its archive is downloaded and unpacked into the archive cache unless it
// is there already. A runtime unpacked once is found again without fetching its archive.

#include <filesystem>
#include <optional>
#include <string>

#include "resolver/jvm/ArchiveCache.hpp"
#include "resolver/jvm/JvmDownloads.hpp"
#include "resolver/jvm/JvmIndex.hpp"
#include "resolver/jvm/JvmPlatform.hpp"

namespace resolver::jvm {

class JavaHomeFinder {
 public:
  JavaHomeFinder(JvmDownloads& downloads, ArchiveCache archives, std::string indexVersion,
                 JvmPlatform platform = JvmPlatform::current());

  // The Java home of the id. Fails with SystemJvmNotFoundError ("system" finds nothing), JvmIndexError (the
  // index cannot be fetched or read), JvmNotFoundError (the index has no such runtime), or an error naming
  // the archive that could not be downloaded or unpacked, or that holds no Java home. A downloaded index or
  // archive whose data cannot be read is removed from the download cache (the message says so), so that the
  // next run downloads it again.
  std::filesystem::path find(const std::string& jvmId);

  // The JVM index of the platform at the index version (fetched on first use).
  const JvmIndex& index();

  // The Java home inside an unpacked archive: its one non-hidden top-level entry, a folder with an executable
  // bin/java. Fails with ArchiveError naming the archive (as shown) otherwise.
  static std::filesystem::path javaHomeIn(const std::filesystem::path& unpacked, const std::string& archive);

 private:
  JvmDownloads& downloads_;
  ArchiveCache archives_;
  std::string indexVersion_;
  JvmPlatform platform_;
  std::optional<JvmIndex> index_;
};

}  // namespace resolver::jvm
