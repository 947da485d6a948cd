/*
 * Serves runtime downloads as local paths, through the resolver's class-path fetch for modules and
 * the cache's own fetch for URLs; the cache is held by reference and so must outlive this object.
 */
#include "resolver/jvm/CacheDownloads.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

fs::path CacheDownloads::moduleJar(const std::string& organization, const std::string& name,
                                   const std::string& version) {
  const std::string module = organization + ":" + name + ":" + version;
  std::vector<fs::path> files = fetchClassPath({module}, repositories_, cache_);
  // Checked first, because front() on an empty vector is undefined.
  if (files.empty()) throw ResolutionError("The module " + module + " has no jar");
  return files.front();  // the module itself comes first in class-path order
}

fs::path CacheDownloads::file(const std::string& url) { return cache_.fetch(url); }

std::string CacheDownloads::discard(const fs::path& file, const resolver::FileIdentity& seen) {
  return resolver::discardCachedFile(cache_, file, seen);
}

}  // namespace resolver::jvm
