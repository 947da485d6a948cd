#pragma once
// What Java runtime resolution needs from the download side: a module's jar from the repositories, and a
// local copy of a file by URL, both through the shared download cache.

#include <filesystem>
#include <string>

#include "resolver/FileCacheLookup.hpp"

namespace resolver::jvm {

class JvmDownloads {
 public:
  virtual ~JvmDownloads() = default;
  // The local jar of the module at exactly that version.
  virtual std::filesystem::path moduleJar(const std::string& organization, const std::string& name,
                                          const std::string& version) = 0;
  // The local copy of the file at the URL.
  virtual std::filesystem::path file(const std::string& url) = 0;
  // Removes a file that the calls above gave and that turned out unreadable, if it is still the one seen and
  // a download (not a file of a local repository). Gives what the error should add: that the next run
  // downloads it again, or which file to delete; nothing when the file stays.
  virtual std::string discard(const std::filesystem::path& file, const resolver::FileIdentity& seen) = 0;
};

}  // namespace resolver::jvm
