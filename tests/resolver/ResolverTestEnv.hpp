#pragma once
// Every resolver test runs with a download cache in a temporary folder and without the user's repository
// settings, so that nothing reaches the real cache or the network.

#include <cstdlib>
#include <string>

#include "support/TestSupport.hpp"

namespace resolvertest {

class IsolatedCache {
 public:
  IsolatedCache() {
    ::setenv("COURSIER_CACHE", (dir_ / "cache").c_str(), 1);
    for (const char* v : {"COURSIER_REPOSITORIES", "COURSIER_MODE", "COURSIER_TTL", "ZARN_LOCAL_TEST_REPO",
                          "CS_MAVEN_HOME", "MAVEN_HOME", "SCALA_CLI_CONFIG", "http_proxy", "https_proxy",
                          "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      ::unsetenv(v);
  }
  std::filesystem::path cache() const { return dir_ / "cache"; }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
};

}  // namespace resolvertest
