#include "resolver/jvm/CacheDownloads.hpp"

namespace resolver::jvm {

namespace fs = std::filesystem;

namespace {

// A version that names one release, not a range, a prefix or latest.*: its files have fixed addresses.
bool isPlainVersion(const std::string& version) {
  return version.find_first_of("[](),") == std::string::npos && !version.ends_with("+") &&
         version.rfind("latest.", 0) != 0;
}

std::string modulePath(const std::string& organization, const std::string& name, const std::string& version) {
  std::string path;
  for (char c : organization) path += c == '.' ? '/' : c;
  return path + "/" + name + "/" + version + "/" + name + "-" + version;
}

}  // namespace

fs::path CacheDownloads::moduleJar(const std::string& organization, const std::string& name,
                                   const std::string& version) {
  const std::string module = organization + ":" + name + ":" + version;
  if (isPlainVersion(version)) {
    // A module without dependencies at a fixed version: as in any resolution, the first repository that has
    // its POM gives its jar, and nothing else needs to be read.
    const std::string path = modulePath(organization, name, version);
    std::vector<std::string> tried;
    for (const auto& repository : repositories_) {
      if (!cache_.fetchIfExists(repository.root + "/" + path + ".pom")) {
        tried.push_back(displayUrl(repository.root));
        continue;
      }
      return cache_.fetch(repository.root + "/" + path + ".jar");
    }
    std::string message = "Module " + module + " not found in the repositories";
    for (std::size_t i = 0; i < tried.size(); ++i) message += (i == 0 ? ": " : ", ") + tried[i];
    throw ResolutionError(message);
  }
  std::vector<fs::path> files = fetchClassPath({module}, repositories_, cache_);
  if (files.empty()) throw ResolutionError("The module " + module + " has no jar");
  return files.front();  // the module itself comes first in class-path order
}

fs::path CacheDownloads::file(const std::string& url) { return cache_.fetch(url); }

}  // namespace resolver::jvm
