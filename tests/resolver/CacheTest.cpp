// The download cache against a loopback HTTP repository: layout, checksums, retries, remembered 404s,
// time to live, offline mode, leftovers of killed processes, credentials, and concurrent processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "platform/Process.hpp"
#include "resolver/Cache.hpp"
#include "support/RepoServer.hpp"

namespace {

namespace fs = std::filesystem;
using resolvertest::TestRepo;
using testsupport::readFile;
using testsupport::RepoServer;

class HttpCache : public ::testing::Test {
 protected:
  HttpCache() : repo(env.dir() / "repo") {
    repo.module("t:r:1", {"t:a:1", "t:b:1"});
    repo.module("t:a:1", {"t:c:1"});
    repo.module("t:b:1");
    repo.module("t:c:1");
  }

  RepoServer& server() {
    if (!server_) server_ = std::make_unique<RepoServer>(RepoServer::Options{repo.root(), latencyMs, false, ""});
    return *server_;
  }
  void stopServer() { server_.reset(); }

  resolver::CacheSettings settings() {
    resolver::CacheSettings s = resolver::CacheSettings::fromEnvironment();
    s.retryDelay = std::chrono::milliseconds(10);
    return s;
  }
  std::unique_ptr<resolver::FileCache> cache(resolver::CacheSettings s) {
    return std::make_unique<resolver::FileCache>(s, resolver::ProgressLogger::silent());
  }
  std::vector<fs::path> resolve(resolver::FileCache& c, const std::string& module = "t:r:1") {
    return resolver::fetchClassPath({module}, {resolver::Repository{server().url()}}, c);
  }
  // Where coursier keeps a file of the test server.
  fs::path cached(const std::string& repoPath) {
    return env.cache() / "http" / ("127.0.0.1%3A" + std::to_string(server().port())) / repoPath;
  }
  std::string url(const std::string& repoPath) { return server().url() + "/" + repoPath; }

  resolvertest::IsolatedCache env;
  TestRepo repo;
  int latencyMs = 0;

 private:
  std::unique_ptr<RepoServer> server_;
};

std::vector<std::string> cacheFiles(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(HttpCache, LaysOutFilesAsCoursierDoesAndReusesThem) {
  auto c = cache(settings());
  std::vector<fs::path> files = resolve(*c);
  std::vector<fs::path> expected;
  for (auto m : {"t:r:1", "t:a:1", "t:b:1", "t:c:1"}) expected.push_back(repo.path(m, "jar"));
  ASSERT_EQ(files.size(), expected.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    fs::path rel = fs::relative(expected[i], repo.root());
    EXPECT_EQ(files[i], cached(rel.string()));
    EXPECT_EQ(readFile(files[i]), readFile(expected[i]));
  }
  // Every file and its checksum, byte for byte; no .part or .lock files left behind.
  std::string host = "http/127.0.0.1%3A" + std::to_string(server().port()) + "/";
  std::vector<std::string> want;
  for (auto m : {"a", "b", "c", "r"})
    for (auto ext : {".jar", ".jar.sha1", ".pom", ".pom.sha1"})
      want.push_back(host + "t/" + m + "/1/" + m + "-1" + ext);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(cacheFiles(env.cache()), want);
  for (const auto& f : want)
    EXPECT_EQ(readFile(env.cache() / f), readFile(repo.root() / f.substr(host.size()))) << f;

  // A second resolution needs nothing from the server.
  server().clearLog();
  auto again = cache(settings());
  EXPECT_EQ(resolve(*again), files);
  EXPECT_TRUE(server().requests().empty());
}

TEST(CachePaths, EscapeLikeCoursier) {
  fs::path root = "/c";
  EXPECT_EQ(resolver::cachePathOf(root, "https://repo1.maven.org/maven2/a/b.jar"), "/c/https/repo1.maven.org/maven2/a/b.jar");
  EXPECT_EQ(resolver::cachePathOf(root, "http://h:8080/x"), "/c/http/h%3A8080/x");
  EXPECT_EQ(resolver::cachePathOf(root, "https://user:secret@h/x"), "/c/https/user@h/x");
  EXPECT_EQ(resolver::cachePathOf(root, "https://h/a b%$&+,;=?@<>#.jar"), "/c/https/h/a%20b%25%24%26%2B%2C%3B%3D%3F%40%3C%3E%23.jar");
  EXPECT_EQ(resolver::cachePathOf(root, "https://h/\xc3\xa9"), "/c/https/h/%C3%A9");
  for (auto bad : {"https://h/../x", "https://h/a/./x", "https://h//x", "https://h/", "https://../x", "https://h/a\\b"})
    EXPECT_THROW(resolver::cachePathOf(root, bad), resolver::UnsafePathError) << bad;
  EXPECT_EQ(resolver::displayUrl("https://user:secret@h/x"), "https://h/x");
}

TEST_F(HttpCache, WrongChecksumIsRetriedThenFailsNamingTheUrl) {
  server().setRules(R"({"rules":[{"match":"*/a-1.jar.sha1","body":"0000000000000000000000000000000000000000"}]})");
  auto s = settings();
  s.checksumAttempts = 3;
  auto c = cache(s);
  try {
    resolve(*c);
    FAIL() << "no error";
  } catch (const resolver::DownloadError& e) {
    EXPECT_EQ(e.url(), url("t/a/1/a-1.jar"));
    EXPECT_NE(std::string(e.what()).find("wrong checksum"), std::string::npos) << e.what();
  }
  EXPECT_EQ(server().count("/t/a/1/a-1.jar "), 3);
  EXPECT_FALSE(fs::exists(cached("t/a/1/a-1.jar")));
  EXPECT_FALSE(fs::exists(cached("t/a/1/.a-1.jar.part")));
}

TEST_F(HttpCache, TransientFailuresAreRetried) {
  // A corrupted body once, two 500s, a truncated body once: every file still arrives whole.
  server().setRules(R"({"rules":[
      {"match":"*/a-1.jar","body":"garbage","times":1},
      {"match":"*/b-1.jar","status":500,"times":2},
      {"match":"*/c-1.jar","truncate":3,"times":1}]})");
  auto c = cache(settings());
  auto files = resolve(*c);
  ASSERT_EQ(files.size(), 4u);
  for (auto m : {"t:a:1", "t:b:1", "t:c:1"})
    EXPECT_EQ(readFile(cached(fs::relative(repo.path(m, "jar"), repo.root()).string())), readFile(repo.path(m, "jar")));
  EXPECT_EQ(server().count("/t/b/1/b-1.jar "), 3);
}

TEST_F(HttpCache, PersistentServerErrorsFailAfterBoundedAttempts) {
  server().setRules(R"({"rules":[{"match":"*/b-1.jar","status":503}]})");
  auto c = cache(settings());
  try {
    resolve(*c);
    FAIL() << "no error";
  } catch (const resolver::DownloadError& e) {
    EXPECT_EQ(std::string(e.what()), "Error downloading " + url("t/b/1/b-1.jar") + ": HTTP 503");
  }
  EXPECT_EQ(server().count("/t/b/1/b-1.jar "), 3);
}

TEST_F(HttpCache, AChecksumThatCannotBeFetchedFailsTheFile) {
  server().setRules(R"({"rules":[{"match":"*/b-1.jar.sha1","status":500}]})");
  auto c = cache(settings());
  try {
    resolve(*c);
    FAIL() << "no error";
  } catch (const resolver::DownloadError& e) {
    EXPECT_EQ(std::string(e.what()), "Error downloading " + url("t/b/1/b-1.jar.sha1") + ": HTTP 500");
  }
  EXPECT_FALSE(fs::exists(cached("t/b/1/b-1.jar")));
  EXPECT_FALSE(fs::exists(cached("t/b/1/.b-1.jar.part")));
}

TEST_F(HttpCache, StalledServerFailsTheDownload) {
  server().setRules(R"({"rules":[{"match":"*/c-1.jar","stall":20}]})");
  auto s = settings();
  s.lowSpeedTime = std::chrono::seconds(1);
  s.transientAttempts = 1;
  auto c = cache(s);
  try {
    resolve(*c);
    FAIL() << "no error";
  } catch (const resolver::DownloadError& e) {
    EXPECT_NE(std::string(e.what()).find("stalled"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(cached("t/c/1/c-1.jar")));
}

TEST_F(HttpCache, MissingFilesAreRememberedAndRedirectsFollowed) {
  auto c = cache(settings());
  EXPECT_EQ(c->fetchIfExists(url("t/zz/1/zz-1.pom")), std::nullopt);
  EXPECT_TRUE(fs::exists(cached("t/zz/1/.zz-1.pom.error")));
  EXPECT_THROW(c->fetch(url("t/zz/1/zz-1.pom")), resolver::NotFoundError);
  EXPECT_EQ(server().count("zz-1.pom "), 1);

  server().setRules(R"({"rules":[{"match":"/moved/*","redirect":"/t/b/1/b-1.jar"}]})");
  EXPECT_EQ(readFile(c->fetch(url("moved/b.jar"), {std::nullopt, false})), readFile(repo.path("t:b:1", "jar")));
}

TEST_F(HttpCache, ChangingFilesAreCheckedAgainAfterTheTimeToLive) {
  repo.metadata("t:a", {"1"});
  auto c = cache(settings());
  fs::path first = c->fetch(url("t/a/maven-metadata.xml"));
  EXPECT_TRUE(fs::exists(cached("t/a/.maven-metadata.xml.checked")));
  repo.metadata("t:a", {"1", "2"});
  EXPECT_EQ(readFile(c->fetch(url("t/a/maven-metadata.xml"))).find("<version>2</version>"), std::string::npos);
  auto s = settings();
  s.ttl = std::chrono::seconds(0);
  auto expired = cache(s);
  EXPECT_NE(readFile(expired->fetch(url("t/a/maven-metadata.xml"))).find("<version>2</version>"), std::string::npos);
}

TEST_F(HttpCache, ARemembered404OfAChangingFileIsCheckedAgainAfterTheTimeToLive) {
  struct Case {
    std::string name, module, missing;  // the module to resolve, and the file that is missing at first
    bool changing;
    std::function<void()> publish;
  };
  const std::vector<Case> cases = {
      {"the version listing of a range", "t:v:1", "t/a/maven-metadata.xml", true,
       [&] { repo.metadata("t:a", {"1"}); }},
      {"a SNAPSHOT POM", "t:w:1", "t/s/1-SNAPSHOT/s-1-SNAPSHOT.pom", true, [&] { repo.module("t:s:1-SNAPSHOT"); }},
      {"a release POM", "t:x:1", "t/q/1/q-1.pom", false, [&] { repo.module("t:q:1"); }},
  };
  repo.module("t:v:1", {"t:a:[1,)"});
  repo.module("t:w:1", {"t:s:1-SNAPSHOT"});
  repo.module("t:x:1", {"t:q:1"});
  ::setenv("COURSIER_TTL", "1 hour", 1);
  struct Unset {
    ~Unset() { ::unsetenv("COURSIER_TTL"); }
  } unset;
  for (const Case& c : cases) {
    auto first = cache(settings());
    EXPECT_THROW(resolve(*first, c.module), resolver::ResolutionError) << c.name;
    const fs::path marker = cached(c.missing).parent_path() / ("." + cached(c.missing).filename().string() + ".error");
    ASSERT_TRUE(fs::exists(marker)) << c.name;

    // Published meanwhile: within the time to live the 404 still answers, without a request.
    c.publish();
    server().clearLog();
    auto within = cache(settings());
    EXPECT_THROW(resolve(*within, c.module), resolver::ResolutionError) << c.name;
    EXPECT_EQ(server().count("/" + c.missing + " "), 0) << c.name;

    // Once the time to live has passed, a changing file is asked for again; a release stays missing.
    fs::last_write_time(marker, fs::last_write_time(marker) - std::chrono::hours(2));
    auto after = cache(settings());
    if (c.changing) {
      EXPECT_NO_THROW(resolve(*after, c.module)) << c.name;
      EXPECT_EQ(server().count("/" + c.missing + " "), 1) << c.name;
      EXPECT_FALSE(fs::exists(marker)) << c.name;
    } else {
      EXPECT_THROW(resolve(*after, c.module), resolver::ResolutionError) << c.name;
      EXPECT_EQ(server().count("/" + c.missing + " "), 0) << c.name;
    }
  }
}

TEST_F(HttpCache, OfflineModeUsesOnlyTheCache) {
  auto c = cache(settings());
  std::vector<fs::path> files = resolve(*c);
  std::string base = server().url();
  fs::path missing = cached("t/new/1/new-1.pom");
  stopServer();
  ::setenv("COURSIER_MODE", "offline", 1);
  auto offline = std::make_unique<resolver::FileCache>(resolver::CacheSettings::fromEnvironment(),
                                                       resolver::ProgressLogger::silent());
  ::unsetenv("COURSIER_MODE");
  EXPECT_EQ(resolver::fetchClassPath({"t:r:1"}, {resolver::Repository{base}}, *offline), files);
  try {
    resolver::fetchClassPath({"t:new:1"}, {resolver::Repository{base}}, *offline);
    FAIL() << "no error";
  } catch (const resolver::ResolutionError& e) {
    EXPECT_NE(std::string(e.what()).find("not in the download cache (offline mode)"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(HttpCache, PartFileOfAKilledProcessIsNotTakenForTheFile) {
  fs::path jar = cached("t/b/1/b-1.jar");
  testsupport::writeFile(jar.parent_path() / ".b-1.jar.part", "half a ja");
  testsupport::writeFile(jar.parent_path() / "b-1.jar.lock", "");  // left unlocked by the dead process
  auto c = cache(settings());
  resolve(*c);
  EXPECT_EQ(readFile(jar), readFile(repo.path("t:b:1", "jar")));
  EXPECT_FALSE(fs::exists(jar.parent_path() / ".b-1.jar.part"));
}

TEST_F(HttpCache, CredentialsNeverShow) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // not inherited by the server
  resolver::ProgressLogger::Options o;
  o.fd = fds[1];
  o.style = resolver::ProgressLogger::Style::Plain;
  resolver::FileCache c(settings(), std::make_shared<resolver::ProgressLogger>(o));
  std::string withUser = "http://someone:s3cret@127.0.0.1:" + std::to_string(server().port());
  try {
    c.fetch(withUser + "/t/none/1/none-1.jar");
    FAIL() << "no error";
  } catch (const resolver::NotFoundError& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("someone"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(c.fetch(withUser + "/t/b/1/b-1.jar"));
  c.logger().stop();
  ::close(fds[1]);
  std::string shown = platform::readAllFd(fds[0]);
  ::close(fds[0]);
  EXPECT_NE(shown.find("Downloading " + server().url() + "/t/b/1/b-1.jar\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Downloaded " + server().url() + "/t/b/1/b-1.jar\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Failed to download " + server().url() + "/t/none/1/none-1.jar\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  // The user name is part of the cache path, as coursier keeps it.
  EXPECT_TRUE(fs::exists(env.cache() / "http" / ("someone@127.0.0.1%3A" + std::to_string(server().port())) / "t/b/1/b-1.jar"));
}

TEST_F(HttpCache, ParallelFetchesOfOneFileDownloadItOnce) {
  latencyMs = 50;
  auto c = cache(settings());
  std::vector<std::shared_future<std::optional<fs::path>>> futures;
  for (int i = 0; i < 12; ++i) futures.push_back(c->fetchAsync(url("t/a/1/a-1.jar")));
  for (auto& f : futures) EXPECT_EQ(f.get(), cached("t/a/1/a-1.jar"));
  EXPECT_EQ(server().count("/t/a/1/a-1.jar "), 1);
}

TEST_F(HttpCache, ConcurrentColdResolutionsInSeparateProcesses) {
  // A wider graph, slow responses, six launchers at once on one empty cache.
  std::vector<std::string> deps;
  for (int i = 0; i < 30; ++i) {
    std::string m = "t:m" + std::to_string(i) + ":1";
    repo.module(m, {"t:c:1"});
    deps.push_back(m);
  }
  repo.module("t:wide:1", deps);
  latencyMs = 20;
  std::string base = server().url();
  std::vector<platform::Process> processes;
  for (int i = 0; i < 6; ++i) {
    platform::ProcessSpec spec;
    spec.argv = testsupport::programCommand(RESOLVER_TOOL, {"t:wide:1", base});
    spec.out = platform::Redirect::pipe();
    spec.err = platform::Redirect::pipe();
    processes.push_back(platform::Process::start(spec));
  }
  std::vector<std::string> outputs;
  for (auto& p : processes) {
    std::string out = p.readAllStdout();
    std::string err = platform::readAllFd(p.stderrFd());
    EXPECT_EQ(p.waitFor(), 0) << err;
    outputs.push_back(out);
  }
  for (const auto& o : outputs) EXPECT_EQ(o, outputs[0]);
  EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'), 32);
  // Every cached file is whole, and each was downloaded once.
  for (auto& e : fs::recursive_directory_iterator(env.cache())) {
    if (!e.is_regular_file()) continue;
    std::string name = e.path().filename().string();
    EXPECT_FALSE(name.starts_with(".") || name.ends_with(".lock")) << e.path();
    std::string rel = fs::relative(e.path(), cached("")).string();
    EXPECT_EQ(readFile(e.path()), readFile(repo.root() / rel)) << rel;
  }
  EXPECT_EQ(server().count("/t/c/1/c-1.jar "), 1);
}

}  // namespace
