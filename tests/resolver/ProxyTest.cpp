// Proxy settings from settings.xml and coursier's configuration file, and a proxy that every later
// transfer actually goes through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Proxy.hpp"
#include "support/RepoServer.hpp"

namespace {

namespace fs = std::filesystem;
using resolver::proxy::Proxy;
using testsupport::writeFile;

// Leaves the process without proxies whatever the test did.
struct ProxyReset {
  ~ProxyReset() { resolver::proxy::install({}); }
};

TEST(ProxySettings, HostPatterns) {
  using resolver::proxy::hostMatches;
  // The star stands for any text, but the dot after it must still match, which is why the bare
  // example.com is refused below.
  EXPECT_TRUE(hostMatches("repo.example.com", "*.example.com"));
  // Case is ignored in the host and in the pattern alike.
  EXPECT_TRUE(hostMatches("Repo.Example.com", "repo.example.COM"));
  EXPECT_TRUE(hostMatches("10.1.2.3", "10.*"));
  EXPECT_TRUE(hostMatches("localhost", "*"));
  EXPECT_FALSE(hostMatches("example.com", "*.example.com"));
  EXPECT_FALSE(hostMatches("example.org", "example.com"));
}

TEST(ProxySettings, MavenSettingsGiveTheActiveProxyOfEachProtocol) {
  resolvertest::IsolatedCache env;
  fs::path file = env.dir() / "settings.xml";
  // The first proxy is switched off. The second has no active element and counts as active, so it
  // is the one taken for http, and the last http entry is dropped because that protocol already
  // has its proxy.
  writeFile(file, R"(<settings><proxies>
      <proxy><active>false</active><protocol>http</protocol><host>off</host><port>1</port></proxy>
      <proxy><protocol>http</protocol><host>p1</host><port>3128</port><username>u</username><password>pw</password>
             <nonProxyHosts>localhost|*.internal</nonProxyHosts></proxy>
      <proxy><active>true</active><protocol>https</protocol><host>p2</host><port>8443</port></proxy>
      <proxy><protocol>http</protocol><host>second</host><port>2</port></proxy>
    </proxies></settings>)");
  std::vector<Proxy> proxies = resolver::proxy::readMavenSettings(file);
  ASSERT_EQ(proxies.size(), 2u);
  // nonProxyHosts is split at each "|" into separate patterns.
  EXPECT_EQ(proxies[0], (Proxy{"http", "p1", 3128, "u", "pw", {"localhost", "*.internal"}}));
  EXPECT_EQ(proxies[1], (Proxy{"https", "p2", 8443, "", "", {}}));

  // Declared before install, so the proxies are cleared even when a failing ASSERT leaves the test
  // early.
  ProxyReset reset;
  resolver::proxy::install(proxies);
  auto route = resolver::proxy::routeFor("http://repo.example.com/x");
  ASSERT_TRUE(route);
  // The URL carries no credentials; the user name is a separate field of the route.
  EXPECT_EQ(route->proxyUrl, "http://p1:3128");
  EXPECT_EQ(route->user, "u");
  // build.internal matches *.internal, so there is no route and the host is to be reached
  // directly.
  EXPECT_FALSE(resolver::proxy::routeFor("http://build.internal/x"));
  EXPECT_EQ(resolver::proxy::routeFor("https://repo.example.com/x")->proxyUrl, "http://p2:8443");

  // A broken file is an error, while a missing one below simply means that no proxies are
  // configured.
  writeFile(file, "<settings><proxies><proxy>");
  EXPECT_THROW(resolver::proxy::readMavenSettings(file), resolver::ResolverError);
  EXPECT_TRUE(resolver::proxy::readMavenSettings(env.dir() / "none.xml").empty());
}

TEST(ProxySettings, ConfigurationFileNestedOrFlat) {
  resolvertest::IsolatedCache env;
  fs::path file = env.dir() / "config.json";
  // One address yields two entries, for http and https. The "value:" prefix marks a literal
  // setting and is not part of the result.
  writeFile(file, R"({"httpProxy":{"address":"value:http://proxy.local:3129","user":"value:me","password":"value:pw"}})");
  std::vector<Proxy> proxies = resolver::proxy::readConfigFile(file);
  ASSERT_EQ(proxies.size(), 2u);
  EXPECT_EQ(proxies[0], (Proxy{"http", "proxy.local", 3129, "me", "pw", {}}));
  EXPECT_EQ(proxies[1].protocol, "https");
  // The flat form joins section and key with a dot; here the address also goes without the
  // "value:" prefix.
  writeFile(file, R"({"httpProxy.address":"http://flat:80"})");
  EXPECT_EQ(resolver::proxy::readConfigFile(file).at(0).host, "flat");
  writeFile(file, "{not json");
  EXPECT_THROW(resolver::proxy::readConfigFile(file), resolver::ResolverError);
}

TEST(ProxySettings, FilesAreReadWithBoundsAndOnlyWhenRegular) {
  resolvertest::IsolatedCache env;
  const fs::path config = env.dir() / "config.json";
  const fs::path fifo = env.dir() / "fifo";
  // No process writes to this pipe, so an ordinary blocking open for reading would wait forever;
  // the reader has to recognize the file type instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 64 KiB is 65536 bytes, and this file has 65537, the smallest size over the limit.
  writeFile(env.dir() / "big", std::string((64 << 10) + 1, 'p'));
  // The trailing newline is there on purpose: the password is expected back without it.
  writeFile(env.dir() / "password", "s3cret\n");
  struct Case {
    std::string name, key, file, error;  // the error's end; empty: none
  };
  const std::vector<Case> cases = {
      {"a file of a password", "password", (env.dir() / "password").string(), ""},
      {"a file larger than any setting", "password", (env.dir() / "big").string(),
       (env.dir() / "big").string() + " is larger than 64 KiB, more than any proxy setting"},
      {"a device without end", "address", "/dev/zero", "Cannot read /dev/zero: not a regular file"},
      {"a named pipe", "password", fifo.string(), "Cannot read " + fifo.string() + ": not a regular file"},
      {"a file that is missing", "user", (env.dir() / "none").string(),
       "Cannot read " + (env.dir() / "none").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    // The other keys need a valid literal address beside them. When the address itself is under
    // test, the JSON holds that key twice with the same value, so it makes no difference which one
    // a parser keeps.
    std::string address = c.key == "address" ? "file:" + c.file : "value:http://proxy.local:3129";
    writeFile(config, R"({"httpProxy":{"address":")" + address + R"(",")" + c.key + R"(":"file:)" + c.file + R"("}})");
    std::string error = testsupport::errorOf([&] { resolver::proxy::readConfigFile(config); });
    if (c.error.empty()) {
      // errorOf returns this text when the call throws nothing.
      EXPECT_EQ(error, "(no error)") << c.name;
      EXPECT_EQ(resolver::proxy::readConfigFile(config).at(0).password, "s3cret") << c.name;
      continue;
    }
    EXPECT_NE(error.find("Cannot read the proxy setting httpProxy." + c.key + " of " + config.string() + ": "),
              std::string::npos)
        << c.name << ": " << error;
    // The message starts with the setting and the configuration file, checked above, and ends with
    // the cause, checked here.
    EXPECT_TRUE(error.ends_with(c.error)) << c.name << ": " << error;
  }
  // The files themselves: a named pipe or a runaway file in their place fails naming it.
  for (const fs::path& file : {fifo, fs::path("/dev/zero")}) {
    EXPECT_NE(testsupport::errorOf([&] { resolver::proxy::readConfigFile(file); }).find(file.string()), std::string::npos);
    EXPECT_NE(testsupport::errorOf([&] { resolver::proxy::readMavenSettings(file); }).find(file.string()),
              std::string::npos);
  }
  // One byte over 1 MiB, all spaces. The expected error is about the size, so the limit has to be
  // applied before the content is judged as JSON.
  writeFile(config, std::string((1 << 20) + 1, ' '));
  EXPECT_NE(testsupport::errorOf([&] { resolver::proxy::readConfigFile(config); })
                .find(config.string() + " is larger than 1 MiB, more than any configuration file"),
            std::string::npos);
}

TEST(ProxySettings, SetupReadsMavenHomeThenTheConfigurationFile) {
  resolvertest::IsolatedCache env;
  ProxyReset reset;
  writeFile(env.dir() / "cfg.json", R"({"httpProxy":{"address":"value:http://from-config:1"}})");
  ::setenv("SCALA_CLI_CONFIG", (env.dir() / "cfg.json").c_str(), 1);
  ::setenv("MAVEN_HOME", (env.dir() / "maven").c_str(), 1);  // no settings.xml there
  // Maven's home has no settings.xml yet, so setup falls back to the configuration file.
  resolver::proxy::setup();
  EXPECT_EQ(resolver::proxy::routeFor("http://h/x")->proxyUrl, "http://from-config:1");
  // Neither protocol nor active is given, and the entry still serves http URLs.
  writeFile(env.dir() / "maven" / "settings.xml",
            "<settings><proxies><proxy><host>from-maven</host><port>2</port></proxy></proxies></settings>");
  // Calling setup again reads the files anew and replaces the installed proxies; Maven's settings
  // now win although the configuration file is unchanged.
  resolver::proxy::setup();
  EXPECT_EQ(resolver::proxy::routeFor("http://h/x")->proxyUrl, "http://from-maven:2");
  // Malformed Maven settings make setup throw; it does not fall back to the configuration file,
  // which is still valid.
  writeFile(env.dir() / "maven" / "settings.xml", "<settings>");
  EXPECT_THROW(resolver::proxy::setup(), resolver::ResolverError);
  ::unsetenv("SCALA_CLI_CONFIG");
  ::unsetenv("MAVEN_HOME");
}

TEST(ProxySettings, DownloadsGoThroughTheProxyWithItsCredentials) {
  resolvertest::IsolatedCache env;
  resolvertest::TestRepo repo(env.dir() / "repo");
  repo.module("t:r:1", {"t:a:1"});
  repo.module("t:a:1");
  testsupport::RepoServer server({repo.root(), 0, false, ""});
  testsupport::RepoServer proxy({env.dir().path(), 0, true, "puser:ppass"});
  ProxyReset reset;
  // The settings can only be written once the proxy is running, because they need its port.
  writeFile(env.dir() / "m2" / "settings.xml",
            "<settings><proxies><proxy><host>127.0.0.1</host><port>" + std::to_string(proxy.port()) +
                "</port><username>puser</username><password>ppass</password></proxy></proxies></settings>");
  ::setenv("CS_MAVEN_HOME", (env.dir() / "m2").c_str(), 1);
  // Installs the proxies for the whole process, so the variable can be removed right after this
  // call and the transfers below are still routed.
  resolver::proxy::setup();
  ::unsetenv("CS_MAVEN_HOME");

  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  auto files = resolver::fetchClassPath({"t:r:1"}, {resolver::Repository{server.url()}}, cache);
  // The jars of t:r:1 and of its dependency t:a:1.
  EXPECT_EQ(files.size(), 2u);
  // The proxy logs the full target URL and the status. A count of 1 shows that the jar came
  // through it, and only once.
  EXPECT_EQ(proxy.count("PROXY " + server.url() + "/t/a/1/a-1.jar 200"), 1);
  // No 407 in the log means that the credentials went along with the first request instead of
  // following a challenge.
  EXPECT_EQ(proxy.count(" 407"), 0);

  // A non-proxy host is reached directly.
  resolver::proxy::install({Proxy{"http", "127.0.0.1", proxy.port(), "puser", "ppass", {"127.0.0.*"}}});
  // Cleared so that the emptiness check below covers only the direct request.
  proxy.clearLog();
  resolver::FileCache direct(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  EXPECT_TRUE(direct.fetchIfExists(server.url() + "/t/a/1/a-1.pom", {true, false}));
  EXPECT_TRUE(proxy.requests().empty());

  // Wrong proxy credentials fail with the proxy's answer, and the password never shows.
  resolver::proxy::install({Proxy{"http", "127.0.0.1", proxy.port(), "puser", "wrong-secret", {}}});
  try {
    // This name was not requested before, so no cached copy can answer in place of the proxy.
    direct.fetch(server.url() + "/t/not-fetched-yet.txt", {true, false});
    FAIL() << "no error";
  } catch (const resolver::DownloadError& e) {
    EXPECT_NE(std::string(e.what()).find("407"), std::string::npos) << e.what();
    // The error text may end up in logs or on a terminal, so it must not contain the password.
    EXPECT_EQ(std::string(e.what()).find("wrong-secret"), std::string::npos) << e.what();
  }
}

}  // namespace
