#pragma once
// The cache's answer with the reason a file is missing, for the resolution's messages.

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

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

}  // namespace resolver

namespace resolver {
// Runs a job on the cache's worker threads. The job must not wait for other jobs of the pool.
void postJob(FileCache& cache, std::function<void()> job);
}  // namespace resolver
