#pragma once
// Java runtime downloads through the shared download cache: the index module from the repositories, the
// runtime archives by URL, each shown on the cache's progress logger.

#include <filesystem>
#include <string>
#include <vector>

#include "resolver/Cache.hpp"
#include "resolver/jvm/JvmDownloads.hpp"

namespace resolver::jvm {

class CacheDownloads : public JvmDownloads {
 public:
  CacheDownloads(FileCache& cache, std::vector<Repository> repositories)
      : cache_(cache), repositories_(std::move(repositories)) {}

  std::filesystem::path moduleJar(const std::string& organization, const std::string& name,
                                  const std::string& version) override;
  std::filesystem::path file(const std::string& url) override;
  std::string discard(const std::filesystem::path& file, const resolver::FileIdentity& seen) override;

 private:
  FileCache& cache_;
  std::vector<Repository> repositories_;
};

}  // namespace resolver::jvm
