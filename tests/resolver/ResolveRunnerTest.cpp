// The built launcher resolves its engine once into the "resolve-runner" cache entry and reuses it.
#include <gtest/gtest.h>

#include "ResolverTestEnv.hpp"
#include "support/RepoServer.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// A project that runs on the machine's own Java runtime, with the engine from the server's repository alone.
testsupport::RunOptions projectRun(const resolvertest::IsolatedCache& env, const fs::path& project,
                                   const std::string& repository) {
  testsupport::writeFile(project / ".zarn-jvm-version", "system\n");
  testsupport::RunOptions options;
  options.cwd = project;
  options.setEnv = {{"COURSIER_CACHE", env.cache().string()},
                    {"COURSIER_REPOSITORIES", repository},
                    {"CI", "1"},
                    // No proxy settings of the machine's user: an empty Maven home, no configuration file.
                    {"CS_MAVEN_HOME", (env.dir() / "no-maven-home").string()},
                    {"SCALA_CLI_CONFIG", (env.dir() / "no-config.json").string()}};
  options.unsetEnv = {"ZARN_LOCAL_TEST_REPO", "COURSIER_MODE", "COURSIER_TTL"};
  return options;
}

TEST(ResolveRunner, WrittenOnceThenReusedWithoutTheNetwork) {
  resolvertest::IsolatedCache env;
  fs::path project = env.dir() / "project";
  testsupport::RepoServer::Options serverOptions;
  serverOptions.root = ZARN_TEST_ENGINE_REPO;
  auto server = std::make_unique<testsupport::RepoServer>(serverOptions);
  testsupport::RunOptions options = projectRun(env, project, server->url());

  testsupport::RunResult first = testsupport::run(testsupport::programCommand(testsupport::zarnBinary(), {"--no-daemon", "version"}), options);
  fs::path entry = project / "out" / "zarn-launcher" / "resolve-runner";
  ASSERT_TRUE(fs::exists(entry)) << first.err;
  std::string content = testsupport::readFile(entry);
  std::vector<std::string> l = lines(content);
  ASSERT_EQ(l.size(), 3u) << content;
  EXPECT_EQ(l[0], "\"" ZARN_TEST_VERSION "\"");
  std::string host = "127.0.0.1%3A" + std::to_string(server->port());
  std::string group = ZARN_TEST_ORGANIZATION;
  for (char& c : group)
    if (c == '.') c = '/';
  std::string prefix = "\"" + (env.cache() / "http" / host / group).string() + "/";
  EXPECT_EQ(l[1], prefix + "zarn-runner-daemon_3/" ZARN_TEST_VERSION "/zarn-runner-daemon_3-" ZARN_TEST_VERSION ".jar\"");
  EXPECT_EQ(l[2], prefix + "zarn-engine-support_3/" ZARN_TEST_VERSION "/zarn-engine-support_3-" ZARN_TEST_VERSION ".jar\"");
  EXPECT_NE(first.err.find("Downloading " + server->url() + "/"), std::string::npos) << first.err;

  // With the repository gone, the entry still answers: nothing is resolved or downloaded.
  server.reset();
  testsupport::RunResult second = testsupport::run(testsupport::programCommand(testsupport::zarnBinary(), {"--no-daemon", "version"}), options);
  EXPECT_EQ(testsupport::readFile(entry), content);
  EXPECT_EQ(second.err.find("Downloading"), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("resolver."), std::string::npos) << second.err;

  // A jar deleted from the cache invalidates the entry: the next run resolves again and fails without
  // the repository, leaving the entry as it was.
  fs::remove(l[2].substr(1, l[2].size() - 2));
  testsupport::RunResult third = testsupport::run(testsupport::programCommand(testsupport::zarnBinary(), {"--no-daemon", "version"}), options);
  EXPECT_EQ(third.status, 1);
  EXPECT_NE(third.err.find("Exception in thread \"main\" "), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("zarn-engine-support_3-" ZARN_TEST_VERSION ".jar"), std::string::npos) << third.err;
  EXPECT_EQ(testsupport::readFile(entry), content);
}

TEST(ResolveRunner, ABrokenAnswerOrAnEmptyJarDoesNotStayOnTheClassPath) {
  resolvertest::IsolatedCache env;
  fs::path project = env.dir() / "project";
  testsupport::RepoServer::Options serverOptions;
  serverOptions.root = ZARN_TEST_ENGINE_REPO;
  testsupport::RepoServer server(serverOptions);
  testsupport::RunOptions options = projectRun(env, project, server.url());
  const std::vector<std::string> exit0 =
      testsupport::programCommand(testsupport::zarnBinary(), {"--no-daemon", "exit", "0"});
  std::string group = ZARN_TEST_ORGANIZATION;
  for (char& c : group)
    if (c == '.') c = '/';
  const std::string jarPath =
      group + "/zarn-engine-support_3/" ZARN_TEST_VERSION "/zarn-engine-support_3-" ZARN_TEST_VERSION ".jar";
  const fs::path cachedJar = env.cache() / "http" / ("127.0.0.1%3A" + std::to_string(server.port())) / jarPath;
  const std::string wholeJar = testsupport::readFile(fs::path(ZARN_TEST_ENGINE_REPO) / jarPath);

  // A third of the jar, once, without a checksum to tell: the run fails naming the answer, and keeps nothing.
  server.setRules(R"({"rules":[{"match":"*/zarn-engine-support_3-*.jar","partial":)" +
                  std::to_string(wholeJar.size() / 3) + R"(,"times":1},{"match":"*.sha1","status":404}]})");
  testsupport::RunResult first = testsupport::run(exit0, options);
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.err.find("Error downloading " + server.url() + "/" + jarPath + ": HTTP 206 instead of 200"),
            std::string::npos)
      << first.err;
  EXPECT_FALSE(fs::exists(cachedJar));
  EXPECT_FALSE(fs::exists(project / "out" / "zarn-launcher" / "resolve-runner"));
  // The next run gets the whole jar.
  testsupport::RunResult second = testsupport::run(exit0, options);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(testsupport::readFile(cachedJar) == wholeJar);

  // An empty jar in its place (kept by an earlier launcher from an answer without content): the class-path
  // entry no longer holds, and the run downloads the jar again.
  testsupport::writeFile(cachedJar, "");
  testsupport::RunResult third = testsupport::run(exit0, options);
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_TRUE(testsupport::readFile(cachedJar) == wholeJar);
}

}  // namespace
