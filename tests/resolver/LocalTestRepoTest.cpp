// The launcher's engine class path: ZARN_LOCAL_TEST_REPO in front of the default repositories.
#include <gtest/gtest.h>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "os/PathError.hpp"
#include "support/RepoServer.hpp"
#include "zarn/launcher/CoursierClient.hpp"

namespace {

namespace fs = std::filesystem;
using zarn::launcher::CoursierClient;

// The coordinate these tests publish and expect resolveZarnDaemon to ask for. Group and version
// come from build macros, so it follows the values the tests are compiled with.
const std::string engine = std::string(ZARN_TEST_ORGANIZATION) + ":zarn-runner-daemon_3:" + ZARN_TEST_VERSION;

class LocalTestRepo : public ::testing::Test {
 protected:
  LocalTestRepo() : first(env.dir() / "first"), second(env.dir() / "second") {
    // The default list is an empty local repository: nothing may reach the network.
    fs::create_directories(env.dir() / "empty");
    ::setenv("COURSIER_REPOSITORIES", (env.dir() / "empty").c_str(), 1);
  }
  // Both variables belong to the whole process, so they are removed here to keep later tests from
  // seeing this fixture's repositories.
  ~LocalTestRepo() override {
    ::unsetenv("COURSIER_REPOSITORIES");
    ::unsetenv("ZARN_LOCAL_TEST_REPO");
  }
  // An empty value leaves the variable set but empty, which is not the same as unset; the test of
  // empty pieces relies on that.
  void set(const std::string& value) { ::setenv("ZARN_LOCAL_TEST_REPO", value.c_str(), 1); }

  // Must stay declared above the repositories: members are initialized in declaration order, and
  // both roots are built from env.dir().
  resolvertest::IsolatedCache env;
  resolvertest::TestRepo first, second;
};

TEST_F(LocalTestRepo, BothEntriesAreSearchedInOrder) {
  // The engine is only in the second repository and the library is in both, so the result shows
  // that the search goes on past the first entry and that the first entry wins where both match.
  second.module(engine, {"t:lib:1"});
  second.module("t:lib:1");
  first.module("t:lib:1");
  set(first.root().string() + ":" + second.root().string());
  EXPECT_EQ(CoursierClient::resolveZarnDaemon(),
            (std::vector<std::string>{second.path(engine, "jar").string(), first.path("t:lib:1", "jar").string()}));
  // A trailing ":" changes nothing.
  set(first.root().string() + ":" + second.root().string() + ":");
  EXPECT_EQ(CoursierClient::resolveZarnDaemon().size(), 2u);
}

TEST_F(LocalTestRepo, AnEmptyOrRelativePieceFailsWithThePathModelsError) {
  second.module(engine);
  // Three bad values: an empty piece between two valid roots, a wholly empty value, and a relative
  // path.
  for (const std::string& value : {first.root().string() + "::" + second.root().string(), std::string(),
                                   std::string("relative/repo")}) {
    set(value);
    try {
      CoursierClient::resolveZarnDaemon();
      // ADD_FAILURE does not return from the test, so the remaining values are still tried.
      ADD_FAILURE() << "no error for \"" << value << "\"";
    } catch (const os::RequirementError& e) {
      EXPECT_TRUE(std::string(e.what()).ends_with(" is not an absolute path")) << e.what();
    }
  }
}

TEST_F(LocalTestRepo, AFailureNamesTheModuleAndEveryRepository) {
  set(first.root().string());
  // Nothing is published in this repository, so its folder is made here to be present but empty.
  fs::create_directories(first.root());
  try {
    CoursierClient::resolveZarnDaemon();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string m = e.what();
    EXPECT_TRUE(m.starts_with("resolver.ResolutionError: Module " + engine + " not found; tried:")) << m;
    EXPECT_NE(m.find("file://" + first.root().string() + "/"), std::string::npos) << m;
    EXPECT_NE(m.find("file://" + (env.dir() / "empty").string() + "/"), std::string::npos) << m;
  }
}

TEST_F(LocalTestRepo, AMissingFolderIsNamedBesideARepositoryThatFails) {
  // The local test repository does not exist; the remote one answers every request with a server error.
  set((env.dir() / "no-such-folder").string());
  testsupport::RepoServer server({env.dir() / "empty", 0, false, ""});
  // A 503 is not an answer that the module is absent, so the expected message says "cannot be
  // fetched" instead of "not found".
  server.setRules(R"({"rules":[{"match":"*","status":503}]})");
  ::setenv("COURSIER_REPOSITORIES", server.url().c_str(), 1);
  const std::string error = testsupport::errorOf([] { CoursierClient::resolveZarnDaemon(); });
  EXPECT_NE(error.find("Module " + engine + " cannot be fetched; tried:\n  file://" +
                       (env.dir() / "no-such-folder").string() + "/"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("\n  " + server.url() + "/"), std::string::npos) << error;
  EXPECT_NE(error.find("HTTP 503"), std::string::npos) << error;
}

}  // namespace
