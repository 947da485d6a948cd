#pragma once
// What Java runtime resolution needs from the download side: a module's jar from the repositories, and a
// local copy of a file by URL, both through the shared download cache.

#include <filesystem>
#include <string>

namespace resolver::jvm {

class JvmDownloads {
 public:
  virtual ~JvmDownloads() = default;
  // The local jar of the module at exactly that version.
  virtual std::filesystem::path moduleJar(const std::string& organization, const std::string& name,
                                          const std::string& version) = 0;
  // The local copy of the file at the URL.
  virtual std::filesystem::path file(const std::string& url) = 0;
};

}  // namespace resolver::jvm
