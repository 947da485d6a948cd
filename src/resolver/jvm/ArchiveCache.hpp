#pragma once
// The archive cache: each runtime archive unpacked once into its own folder, named after the archive's
// address as the download cache names its files ("https/host/path/jdk.tar.gz/"). A folder found there is
// always complete: archives unpack into a hidden temporary folder that is renamed into place.

#include <filesystem>
#include <functional>

#include "resolver/jvm/ArchiveUrl.hpp"

namespace resolver::jvm {

class ArchiveCache {
 public:
  explicit ArchiveCache(std::filesystem::path location) : location_(std::move(location)) {}

  // COURSIER_ARCHIVE_CACHE when set, else "arc" beside the user's default download cache
  // ($XDG_CACHE_HOME/coursier/arc, else ~/.cache/coursier/arc).
  static std::filesystem::path defaultLocation();

  const std::filesystem::path& location() const { return location_; }

  // The folder the archive unpacks into (whether or not it is there yet). Fails with UnsafePathError for an
  // address whose path would leave the cache.
  std::filesystem::path folderOf(const ArchiveUrl& archive) const;

  // The unpacked folder of the archive. When it is missing, the archive file that `download` gives is
  // unpacked first, and `accept` (when given) sees the unpacked tree before it is put in place: what it
  // throws fails the call, and nothing of that archive is kept. Processes installing the same archive at
  // once take turns on a lock file beside the folder; the later ones find the folder in place and download
  // nothing.
  std::filesystem::path get(const ArchiveUrl& archive, const std::function<std::filesystem::path()>& download,
                            const std::function<void(const std::filesystem::path&)>& accept = {}) const;

 private:
  std::filesystem::path location_;
};

}  // namespace resolver::jvm
