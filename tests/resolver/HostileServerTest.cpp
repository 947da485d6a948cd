// Servers that answer to do harm, against the download cache: an error page served as a POM, bodies that
// trickle or never end, and URLs whose credentials must never show in a message.
#include <gtest/gtest.h>

#include <functional>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "resolver/Cache.hpp"
#include "resolver/FileCacheLookup.hpp"
#include "resolver/Proxy.hpp"
#include "resolver/Url.hpp"
#include "support/RepoServer.hpp"

namespace {

namespace fs = std::filesystem;
using resolvertest::TestRepo;
using testsupport::errorOf;
using testsupport::readFile;
using testsupport::RepoServer;

class HostileServer : public ::testing::Test {
 protected:
  HostileServer() : repo(env.dir() / "repo"), server(RepoServer::Options{repo.root(), 0, false, ""}) {
    repo.module("t:r:1", {"t:a:1"});
    repo.module("t:a:1");
  }

  resolver::CacheSettings settings() {
    resolver::CacheSettings s = resolver::CacheSettings::fromEnvironment();
    s.retryDelay = std::chrono::milliseconds(10);
    return s;
  }
  std::vector<fs::path> resolve(const resolver::CacheSettings& s, const std::string& module = "t:r:1") {
    resolver::FileCache cache(s, resolver::ProgressLogger::silent());
    return resolver::fetchClassPath({module}, {resolver::Repository{server.url()}}, cache);
  }
  std::string resolveError(const resolver::CacheSettings& s, const std::string& module = "t:r:1") {
    return errorOf([&] { resolve(s, module); });
  }
  fs::path cached(const std::string& repoPath) {
    return env.cache() / "http" / ("127.0.0.1%3A" + std::to_string(server.port())) / repoPath;
  }
  std::string url(const std::string& repoPath) { return server.url() + "/" + repoPath; }
  // Partial downloads anywhere in the cache.
  std::vector<std::string> partFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(env.cache(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename().string().ends_with(".part")) out.push_back(it->path().string());
    return out;
  }

  resolvertest::IsolatedCache env;
  TestRepo repo;
  RepoServer server;
};

TEST_F(HostileServer, AnErrorPageServedAsAPomOrAsMetadataDoesNotStayInTheCache) {
  struct Case {
    std::string name, module, file, kind, offlineError;
  };
  repo.module("t:v:1", {"t:a:[1,)"});
  repo.metadata("t:a", {"1"});
  const std::string page = "<!DOCTYPE html><html><body><p>Service unavailable<br></body></html>";
  for (const Case& c :
       {Case{"POM", "t:r:1", "t/a/1/a-1.pom", "POM", "not in the download cache (offline mode)"},
        Case{"metadata", "t:v:1", "t/a/maven-metadata.xml", "metadata", "the repositories list no versions"}}) {
    // A 200 answer with an HTML page, and no checksum to tell it from the real file.
    server.setRules(R"({"rules":[{"match":"*/)" + fs::path(c.file).filename().string() + R"(","body":")" + page +
                    R"("},{"match":"*.sha1","status":404}]})");
    std::string error = resolveError(settings(), c.module);
    EXPECT_NE(error.find("Malformed " + c.kind + " " + url(c.file) + ": "), std::string::npos)
        << c.name << ": " << error;
    EXPECT_NE(error.find("(removed from the download cache: the next run downloads it again)"), std::string::npos)
        << c.name << ": " << error;
    EXPECT_FALSE(fs::exists(cached(c.file))) << c.name;

    // Offline, the next run says what is missing instead of failing on the page again.
    auto offline = settings();
    offline.offline = true;
    error = resolveError(offline, c.module);
    EXPECT_NE(error.find(c.offlineError), std::string::npos) << c.name << ": " << error;

    // Once the server mends its ways, the next run fetches the real file.
    server.clearRules();
    EXPECT_EQ(resolve(settings(), c.module).size(), 2u) << c.name;
    EXPECT_EQ(readFile(cached(c.file)), readFile(repo.root() / c.file)) << c.name;
  }
}

TEST_F(HostileServer, AnUnusableDownloadThatAnotherProcessReplacedStays) {
  resolver::FileCache cache(settings(), resolver::ProgressLogger::silent());
  fs::path file = cache.fetch(url("t/a/1/a-1.pom"));
  resolver::TextFile seen = resolver::readTextFile(file, 1 << 20);
  // Another process puts its own download in place (a rename over the file) after this one read it.
  testsupport::writeFile(file.string() + ".other", "another copy");
  fs::rename(file.string() + ".other", file);
  EXPECT_EQ(resolver::discardDownload(cache, url("t/a/1/a-1.pom"), seen.identity), "");
  EXPECT_EQ(readFile(file), "another copy");

  EXPECT_EQ(resolver::discardDownload(cache, url("t/a/1/a-1.pom"), resolver::readTextFile(file, 1 << 20).identity),
            " (removed from the download cache: the next run downloads it again)");
  EXPECT_FALSE(fs::exists(file));

  // The files of a file: repository are the user's, never removed.
  fs::path local = repo.path("t:a:1", "pom");
  resolver::TextFile localText = resolver::readTextFile(local, 1 << 20);
  EXPECT_EQ(resolver::discardDownload(cache, repo.fileUrl() + "/t/a/1/a-1.pom", localText.identity), "");
  EXPECT_TRUE(fs::exists(local));
}

TEST_F(HostileServer, AServerThatTricklesMeetsTheDeadline) {
  server.setRules(R"({"rules":[{"match":"*/a-1.jar","trickle":2}]})");
  auto s = settings();
  s.deadlineGrace = std::chrono::seconds(1);  // the default of a minute, shortened for the test
  resolver::FileCache cache(s, resolver::ProgressLogger::silent());
  // The jar alone (no checksum), so that only the trickled body meets the short deadline.
  std::string error = errorOf([&] { cache.fetch(url("t/a/1/a-1.jar"), {std::nullopt, false}); });
  EXPECT_NE(error.find("Error downloading " + url("t/a/1/a-1.jar") + ": too slow: "), std::string::npos) << error;
  EXPECT_NE(error.find("every download must average 1 KiB/s after its first 1 s"), std::string::npos) << error;
  EXPECT_EQ(server.count("/t/a/1/a-1.jar "), 1) << "a download too slow for its deadline is not tried again";
  EXPECT_FALSE(fs::exists(cached("t/a/1/a-1.jar")));
  EXPECT_EQ(partFiles(), std::vector<std::string>{});
}

TEST_F(HostileServer, BodiesBeyondTheirSizeLimitFailAndLeaveNothing) {
  struct Case {
    std::string name, rules, error, file;  // the file that must not be in the cache afterwards
  };
  const std::string bigPom = "<project>" + std::string(100 << 10, ' ') + "</project>";
  const std::vector<Case> cases = {
      {"a POM without end", R"({"match":"*/a-1.pom","body":"<project>","endless":true})",
       "Error downloading " + url("t/a/1/a-1.pom") + ": the download exceeds its size limit of 64 KiB",
       "t/a/1/a-1.pom"},
      {"a POM announced larger than the limit", R"({"match":"*/a-1.pom","body":")" + bigPom + R"("})",
       "Error downloading " + url("t/a/1/a-1.pom") +
           ": the server announced more than the download's size limit of 64 KiB",
       "t/a/1/a-1.pom"},
      {"a checksum without end", R"({"match":"*/a-1.jar.sha1","endless":true})",
       "Error downloading " + url("t/a/1/a-1.jar.sha1") + ": the download exceeds its size limit of 64 KiB",
       "t/a/1/a-1.jar"},
      {"a jar without end", R"({"match":"*/a-1.jar","endless":true})",
       "Error downloading " + url("t/a/1/a-1.jar") + ": the download exceeds its size limit of 1 MiB", "t/a/1/a-1.jar"},
      {"an error page without end", R"({"match":"*/a-1.pom","status":404,"endless":true})",
       "Module t:a:1 not found; tried:\n  " + url("t/a/1/a-1.pom") + " (not found (HTTP 404))", "t/a/1/a-1.pom"},
  };
  auto s = settings();
  s.maxTextFileBytes = 64 << 10;
  s.maxFileBytes = 1 << 20;
  for (const Case& c : cases) {
    fs::remove_all(env.cache());
    server.setRules(R"({"rules":[)" + c.rules + "]}");
    std::string error = resolveError(s);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error.substr(0, 400);
    EXPECT_FALSE(fs::exists(cached(c.file))) << c.name;
    EXPECT_EQ(partFiles(), std::vector<std::string>{}) << c.name;
  }
}

TEST_F(HostileServer, OnlyAWholeFileIsKept) {
  struct Case {
    std::string name, rule, error;
  };
  const std::string jar = "t/a/1/a-1.jar";
  const std::vector<Case> cases = {
      {"no content", R"({"match":"*/a-1.jar","status":204,"times":1})",
       "Error downloading " + url(jar) + ": HTTP 204 instead of 200: not the whole file"},
      {"a part of the file", R"({"match":"*/a-1.jar","partial":5,"times":1})",
       "Error downloading " + url(jar) + ": HTTP 206 instead of 200: not the whole file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(env.cache());
    // Without a checksum to tell the answer from the real file.
    server.setRules(R"({"rules":[)" + c.rule + R"(,{"match":"*.sha1","status":404}]})");
    std::string error = resolveError(settings());
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(fs::exists(cached(jar))) << c.name;
    EXPECT_EQ(partFiles(), std::vector<std::string>{}) << c.name;
    // The next run, with the server answering well, gets the whole file.
    EXPECT_EQ(resolve(settings()).size(), 2u) << c.name;
    EXPECT_EQ(readFile(cached(jar)), readFile(repo.root() / jar)) << c.name;
  }
}

TEST_F(HostileServer, AJarCutShortWithoutALengthIsDownloadedAgain) {
  const std::string jar = "t/a/1/a-1.jar";
  // The connection closes 4 bytes before the jar's end; without a length or a checksum, HTTP cannot tell.
  const std::string cut = R"({"match":"*/a-1.jar","cut":)" + std::to_string(fs::file_size(repo.root() / jar) - 4);
  const std::string noChecksum = R"({"match":"*.sha1","status":404})";

  // Cut once: the run downloads it again and goes on.
  server.setRules(R"({"rules":[)" + cut + R"(,"times":1},)" + noChecksum + "]}");
  EXPECT_EQ(resolve(settings()).size(), 2u);
  EXPECT_EQ(readFile(cached(jar)), readFile(repo.root() / jar));
  EXPECT_EQ(server.count("/" + jar + " "), 2);

  // Cut every time: the run fails, keeping nothing; the next run gets the whole jar.
  fs::remove_all(env.cache());
  server.setRules(R"({"rules":[)" + cut + "}," + noChecksum + "]}");
  std::string error = resolveError(settings());
  EXPECT_NE(error.find("Error downloading " + url(jar) + ": not a whole jar or zip archive (it has no end record"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("nothing of it was kept, the next run downloads it again"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(cached(jar)));
  EXPECT_EQ(partFiles(), std::vector<std::string>{});
  server.setRules(R"({"rules":[)" + noChecksum + "]}");
  EXPECT_EQ(resolve(settings()).size(), 2u);
  EXPECT_EQ(readFile(cached(jar)), readFile(repo.root() / jar));

  // A cut jar that the cache already holds (another program kept it) is downloaded again.
  std::string whole = readFile(cached(jar));
  testsupport::writeFile(cached(jar), whole.substr(0, 10));
  server.clearLog();
  EXPECT_EQ(resolve(settings()).size(), 2u);
  EXPECT_EQ(readFile(cached(jar)), whole);
  EXPECT_EQ(server.count("/" + jar + " "), 1);
}

// Folders below the cache root that hold nothing.
std::vector<std::string> emptyFolders(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory() && fs::is_empty(it->path())) out.push_back(it->path().string());
  return out;
}

TEST_F(HostileServer, FailedDownloadsLeaveNoEmptyFolders) {
  repo.module("t.deep.group:m:1");
  server.setRules(R"({"rules":[{"match":"*","status":503}]})");
  std::string error = resolveError(settings(), "t.deep.group:m:1");
  EXPECT_NE(error.find("HTTP 503"), std::string::npos) << error;
  EXPECT_EQ(emptyFolders(env.cache()), std::vector<std::string>{});

  // Downloads into one new folder at once, half of them failing: the folder that a failure empties is made
  // again by the others, and every one of them gets its file.
  for (int i = 0; i < 40; ++i) testsupport::writeFile(repo.root() / "t/many/1" / ("f" + std::to_string(i)), "x");
  server.setRules(R"({"rules":[{"match":"*/f*[02468]","status":500}]})");
  auto s = settings();
  s.transientAttempts = 1;
  for (int round = 0; round < 5; ++round) {
    fs::remove_all(env.cache());
    resolver::FileCache cache(s, resolver::ProgressLogger::silent());
    std::vector<std::shared_future<std::optional<fs::path>>> futures;
    for (int i = 0; i < 40; ++i)
      futures.push_back(cache.fetchAsync(url("t/many/1/f" + std::to_string(i)), {false, false}));
    for (int i = 0; i < 40; ++i) {
      std::string outcome = errorOf([&] { futures[i].get(); });
      if (i % 2 == 1) EXPECT_EQ(outcome, "(no error)") << "round " << round << ", file " << i;
      else EXPECT_NE(outcome.find("HTTP 500"), std::string::npos) << "round " << round << ", file " << i << ": " << outcome;
    }
  }
}

TEST(Credentials, NeverShowInMessages) {
  resolvertest::IsolatedCache env;
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "config.json", R"({"httpProxy": {"address": ["value:http:pxu5er:s3cretPW@proxy/"]}})");
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"a URL without slashes", [] { resolver::Url::parse("http:u5er:s3cretPW@127.0.0.1/x"); }},
      {"a URL without a scheme", [] { resolver::Url::parse("u5er:s3cretPW@127.0.0.1/x"); }},
      {"a file URL without slashes", [] { resolver::Url::parse("file:u5er:s3cretPW@host/x"); }},
      {"a URL without a host", [] { resolver::Url::parse("https://u5er:s3cretPW@/x"); }},
      {"an unsupported repository", [] { resolver::repositoryOf("ftp://u5er:s3cretPW@127.0.0.1/x"); }},
      {"a malformed repository", [] { resolver::parseRepositories("http:u5er:s3cretPW@127.0.0.1/x"); }},
      {"a malformed proxy address", [&] { resolver::proxy::readConfigFile(dir / "config.json"); }},
      {"a download of a malformed URL", [&] { cache.fetch("http:u5er:s3cretPW@127.0.0.1/x"); }},
      {"a repository that refuses connections",
       [&] { resolver::fetchClassPath({"t:r:1"}, {resolver::Repository{"http://u5er:s3cretPW@127.0.0.1:1"}}, cache); }},
  };
  for (const auto& [name, call] : calls) {
    std::string error = errorOf(call);
    EXPECT_NE(error, "(no error)") << name;
    EXPECT_EQ(error.find("s3cretPW"), std::string::npos) << name << ": " << error;
    EXPECT_EQ(error.find("u5er"), std::string::npos) << name << ": " << error;
  }
  // Text that quotes URLs (a library's message), and cache paths, which keep the user name as coursier does.
  EXPECT_EQ(resolver::withoutCredentials("redirected to \"http://u5er:s3cretPW@h/x\" from https://a:b@c:8/y, ok"),
            "redirected to \"http://h/x\" from https://c:8/y, ok");
  EXPECT_EQ(resolver::withoutCredentials("tgz+https://u5er:s3cretPW@h/a@b.tgz"), "tgz+https://h/a@b.tgz");
  EXPECT_EQ(resolver::displayPath("/c/http/u5er@h%3A80/t/x@1/a.pom"), "/c/http/***@h%3A80/t/x@1/a.pom");
  EXPECT_EQ(resolver::displayUrl("http:u5er:s3cretPW@127.0.0.1/x"), "http:127.0.0.1/x");
}

}  // namespace
