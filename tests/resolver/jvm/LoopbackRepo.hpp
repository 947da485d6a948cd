#pragma once
// A Maven repository served over HTTP on the loopback address by the tests' repository server, holding JVM
// index modules and runtime archives that the test builds.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "resolver/jvm/TestArchives.hpp"
#include "support/RepoServer.hpp"
#include "support/TestSupport.hpp"

namespace jvmtest {

class LoopbackRepo {
 public:
  LoopbackRepo();  // starts the server
  ~LoopbackRepo();  // stops it
  LoopbackRepo(const LoopbackRepo&) = delete;
  LoopbackRepo& operator=(const LoopbackRepo&) = delete;

  // http://127.0.0.1:<port>
  const std::string& baseUrl() const { return baseUrl_; }
  // The Maven repository's URL, for COURSIER_REPOSITORIES.
  std::string mavenUrl() const { return baseUrl_ + "/maven"; }
  const std::filesystem::path& root() const { return dir_.path(); }

  // A runtime archive served at /jdk/<file>; gives its index address ("tgz+http://...").
  std::string addRuntime(const std::string& file, const std::vector<Entry>& entries);
  // The index module io.get-coursier.jvm.indices:index-linux-amd64 at the version, holding the JSON text.
  void addIndex(const std::string& version, const std::string& json);

  // GET requests of exactly this path so far.
  int downloadsOf(const std::string& path) const;

  // The server, for rules that make it answer badly.
  testsupport::RepoServer& server() { return *server_; }

  // The path of the index jar below the root of the Maven repository (as served under /maven).
  static std::string indexJarPath(const std::string& version);

  // Ends the server: later downloads fail as they would without a network.
  void stop();

 private:
  testsupport::TempDir dir_;
  std::string baseUrl_;
  std::optional<testsupport::RepoServer> server_;
};

}  // namespace jvmtest
