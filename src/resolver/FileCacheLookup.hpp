#pragma once
// The cache's answer with the reason a file is missing, for the resolution's messages.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>

#include "resolver/Cache.hpp"

namespace resolver {

struct Lookup {
  std::optional<std::filesystem::path> file;
  std::string missingReason;  // when there is no file: "not found (HTTP 404)", "not in the download cache (offline mode)", ...
};

// Blocking, on the calling thread.
Lookup lookup(FileCache& cache, const std::string& url, const FetchOptions& options = {});
// The answer when it needs no download (file: URLs, cached files, remembered 404s, offline mode); none
// when only a download can tell. Never blocks on the network.
std::optional<Lookup> lookupCached(FileCache& cache, const std::string& url, const FetchOptions& options = {});
// On the cache's worker threads.
std::shared_future<Lookup> lookupAsync(FileCache& cache, const std::string& url, const FetchOptions& options = {});

// Whether a URL names a changing file: maven-metadata*.xml files and SNAPSHOT versions (and their checksums).
bool isChangingUrl(const std::string& url);

// Whether a URL names a file that is read whole as text: a POM, a maven-metadata*.xml file or a checksum.
// Their size limit is CacheSettings::maxTextFileBytes.
bool isTextFileUrl(const std::string& url);

}  // namespace resolver

namespace resolver {

// The identity of a file as it was read: a file renamed over it has another.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A text file read whole, with the identity of the file it came from.
struct TextFile {
  std::string content;
  FileIdentity identity;
};

// Reads a POM, metadata or checksum file (a downloaded one, or one of a file: repository), or another small
// text file of the kind named (for the message), of at most maxBytes. Never waits on a named pipe.
// ResolverError naming the file when it is larger, is no regular file or cannot be read.
TextFile readTextFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                      std::string_view kind = "POM, metadata or checksum file");

// Removes a downloaded file that turned out unusable (it does not parse), so that the next fetch downloads
// it again instead of failing on it in every later run. Nothing is removed for a file: URL (used in place,
// not the cache's to remove) or when the cached file is no longer the one that was read: the check and the
// removal happen under the file's download lock, so a copy that another process has just put in place
// stays. Gives what the error about the file should add: that it was removed, or which file to delete
// when it could not be; nothing for a file: URL or a replaced file.
std::string discardDownload(FileCache& cache, const std::string& url, const FileIdentity& seen);

// The same for a local file as fetch() gave it: removed only when it lies in the download cache (the file
// of a file: repository is the user's).
std::string discardCachedFile(FileCache& cache, const std::filesystem::path& file, const FileIdentity& seen);

// The identity of a file as it is now (symbolic links followed), or none when it cannot be found.
std::optional<FileIdentity> identityOf(const std::filesystem::path& file);

// Runs a job on the cache's worker threads. The job must not wait for other jobs of the pool.
void postJob(FileCache& cache, std::function<void()> job);
}  // namespace resolver
