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

TEST(ResolveRunner, WrittenOnceThenReusedWithoutTheNetwork) {
  resolvertest::IsolatedCache env;
  fs::path project = env.dir() / "project";
  testsupport::writeFile(project / ".zarn-jvm-version", "system\n");
  testsupport::RepoServer::Options serverOptions;
  serverOptions.root = ZARN_TEST_ENGINE_REPO;
  auto server = std::make_unique<testsupport::RepoServer>(serverOptions);
  testsupport::RunOptions options;
  options.cwd = project;
  options.setEnv = {{"COURSIER_CACHE", env.cache().string()},
                    {"COURSIER_REPOSITORIES", server->url()},
                    {"CI", "1"},
                    // No proxy settings of the machine's user: an empty Maven home, no configuration file.
                    {"CS_MAVEN_HOME", (env.dir() / "no-maven-home").string()},
                    {"SCALA_CLI_CONFIG", (env.dir() / "no-config.json").string()}};
  options.unsetEnv = {"ZARN_LOCAL_TEST_REPO", "COURSIER_MODE", "COURSIER_TTL"};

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

}  // namespace
