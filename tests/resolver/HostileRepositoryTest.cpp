// POMs written to do harm: coordinates that would lead out of their repository (percent escapes, separators,
// properties that produce them), chains of parents and BOM imports without end, property references that
// multiply, and versions nested without end. Each must end in a clear error, never in a file from outside,
// a crash or a resolution that does not end.
#include <gtest/gtest.h>

#include <functional>

#include "ResolverTestEnv.hpp"
#include "TestRepo.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Version.hpp"
#include "support/RepoServer.hpp"

namespace {

using resolvertest::dep;
using resolvertest::deps;
using resolvertest::TestRepo;
using testsupport::errorOf;
namespace fs = std::filesystem;

// A message as a failed expectation shows it: some messages of a broken resolver are megabytes long.
std::string brief(const std::string& message) {
  return message.size() > 400 ? message.substr(0, 400) + "..." : message;
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.filename().string());
  return out;
}

resolver::FileCache quietCache() {
  return resolver::FileCache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
}

std::vector<fs::path> resolveFrom(const TestRepo& repo, const std::string& root) {
  resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
  return resolver::fetchClassPath({root}, {resolver::repositoryOf(repo.root().string())}, cache);
}

const std::string kEscape = "%2E%2E%2F%2E%2E%2Fevil%2Fe";  // "../../evil/e" once a URL is decoded

// Lays out what the escape above reaches from t:r:1's repository: <repo>/t/../../evil/e/1/../../evil/ is
// <repo>/../evil/evil/, where the POM and the jar of the module wait.
void plantOutside(const TestRepo& repo) {
  fs::path outside = repo.root().parent_path() / "evil";
  fs::create_directories(outside / "e" / "1");
  testsupport::writeFile(outside / "evil" / "e-1.pom",
                         "<project><groupId>t</groupId><artifactId>e</artifactId><version>1</version>"
                         "<packaging>jar</packaging></project>");
  testsupport::writeFile(outside / "evil" / "e-1.jar", "a jar from outside the repository");
}

struct EscapeCase {
  std::string name;
  std::function<void(TestRepo&)> build;  // writes t:r:1 and what it needs
  std::string error;                     // what the message says about the value
  std::string pom;                       // the POM (below the repository) that the message names
};

const std::vector<EscapeCase>& escapeCases() {
  static const std::vector<EscapeCase> all = {
      {"a percent-encoded ../ in an artifact id",
       [](TestRepo& r) { r.module("t:r:1", {"t:" + kEscape + ":1"}); },
       "Invalid artifact id \"" + kEscape + "\"", "t/r/1/r-1.pom"},
      {"the same from a property",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:${evil}:1"}, "<properties><evil>" + kEscape + "</evil></properties>");
       },
       "Invalid artifact id \"" + kEscape + "\"", "t/r/1/r-1.pom"},
      {"an escape in a group id",
       [](TestRepo& r) { r.module("t:r:1", {"t.%2E%2E.x:a:1"}); },
       "Invalid group id \"t.%2E%2E.x\"", "t/r/1/r-1.pom"},
      {"an escape in a version",
       [](TestRepo& r) { r.module("t:r:1", {"t:a:%2E%2E"}); },
       "Invalid version \"%2E%2E\"", "t/r/1/r-1.pom"},
      {"an escape in a classifier",
       [](TestRepo& r) {
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" +
                            dep("t:a:1", "<classifier>%2F..%2Fx</classifier>") + "</dependencies>");
       },
       "Invalid classifier \"%2F..%2Fx\"", "t/r/1/r-1.pom"},
      {"a type that is a step up",
       [](TestRepo& r) {
         r.pom("t:r:1", "<packaging>jar</packaging><dependencies>" + dep("t:a:1", "<type>..</type>") +
                            "</dependencies>");
       },
       "Invalid type \"..\"", "t/r/1/r-1.pom"},
      {"a backslash",
       [](TestRepo& r) { r.module("t:r:1", {"t:a\\..\\..\\x:1"}); },
       "Invalid artifact id \"a\\..\\..\\x\"", "t/r/1/r-1.pom"},
      {"a control character",
       [](TestRepo& r) { r.module("t:r:1", {"t:a&#10;b:1"}); },
       "Invalid artifact id \"a\\x0Ab\"", "t/r/1/r-1.pom"},
      {"a question mark, which would end the path of a URL",
       [](TestRepo& r) { r.module("t:r:1", {"t:a?/../../x:1"}); },
       "Invalid artifact id \"a?/../../x\"", "t/r/1/r-1.pom"},
      {"an escape in the parent",
       [](TestRepo& r) {
         r.pom("t:r:1", "<parent><groupId>t</groupId><artifactId>" + kEscape +
                            "</artifactId><version>1</version></parent>");
       },
       "Invalid parent artifact id \"" + kEscape + "\"", "t/r/1/r-1.pom"},
      {"an escape in a BOM import",
       [](TestRepo& r) {
         r.pom("t:r:1", "<packaging>jar</packaging><dependencyManagement>" + deps({"t:" + kEscape + ":1:import"}) +
                            "</dependencyManagement>");
       },
       "Invalid artifact id \"" + kEscape + "\"", "t/r/1/r-1.pom"},
      {"an escape in a relocation",
       [](TestRepo& r) {
         r.module("t:r:1", {"t:old:1"});
         r.pom("t:old:1", "<distributionManagement><relocation><artifactId>" + kEscape +
                              "</artifactId></relocation></distributionManagement>");
       },
       "Invalid relocation artifact id \"" + kEscape + "\"", "t/old/1/old-1.pom"},
  };
  return all;
}

class EscapeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EscapeTest, NoCoordinateLeavesItsRepository) {
  const EscapeCase& c = escapeCases()[GetParam()];
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  c.build(repo);
  plantOutside(repo);
  std::string error = errorOf([&] {
    for (const auto& f : resolveFrom(repo, "t:r:1")) EXPECT_EQ(f.string().find("evil"), std::string::npos) << f;
  });
  EXPECT_NE(error.find(c.error + " in " + repo.fileUrl() + "/" + c.pom + ": "), std::string::npos)
      << c.name << ": " << brief(error);
}

INSTANTIATE_TEST_SUITE_P(Coordinates, EscapeTest, ::testing::Range<std::size_t>(0, escapeCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string n;
                           for (char ch : escapeCases()[info.param].name)
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n.substr(0, 60) + "_" + std::to_string(info.param);
                         });

TEST(Coordinates, AnEscapeNeverReachesAServer) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  repo.module("t:r:1", {"t:" + kEscape + ":1"});
  plantOutside(repo);
  testsupport::RepoServer server(testsupport::RepoServer::Options{repo.root(), 0, false, ""});
  resolver::FileCache cache = quietCache();
  std::string error =
      errorOf([&] { resolver::fetchClassPath({"t:r:1"}, {resolver::Repository{server.url()}}, cache); });
  EXPECT_NE(error.find("Invalid artifact id \"" + kEscape + "\" in " + server.url() + "/t/r/1/r-1.pom"),
            std::string::npos)
      << error;
  EXPECT_EQ(server.count("evil"), 0);
  EXPECT_EQ(server.count("%"), 0);
}

TEST(Coordinates, ListedVersionsThatCannotNameAFolderAreSkipped) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  repo.module("t:r:1", {"t:a:[1.0,)"});
  repo.metadata("t:a", {"1.0", "9%2F..%2F..%2Fx", std::string(300, '9')});
  repo.module("t:a:1.0");
  EXPECT_EQ(names(resolveFrom(repo, "t:r:1")), (std::vector<std::string>{"r-1.jar", "a-1.0.jar"}));
}

TEST(HostileUrls, CachePathsStayInsideTheCache) {
  const fs::path root = "/c";
  for (std::string url : {"https://h/%2E%2E/%2E%2E/x", "https://h/a%2F..%2F..%2Fx", "https://%2E%2E@h/x",
                          "https://a%2F..%2F@h/x", "https://h%00x/y", "https://h/a%00/b", "https://a%00b@h/x",
                          "https://a%0Ab@h/x", "https://h/a\x01/b"}) {
    fs::path p;
    try {
      p = resolver::cachePathOf(root, url);
    } catch (const resolver::UnsafePathError&) {
      continue;  // refused: as good as a path inside
    }
    EXPECT_EQ(p.string().rfind("/c/https/", 0), 0u) << url << " -> " << p;
    for (const auto& part : p) {
      EXPECT_TRUE(part != "." && part != "..") << url << " -> " << p;
      for (char ch : part.string()) EXPECT_GE(static_cast<unsigned char>(ch), 32) << url;
    }
  }
}

TEST(Chains, BomImportsWithoutEndStopAtABound) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  // Each BOM imports the next, 3,000 deep: computed one inside the other, they would exhaust the stack.
  auto imports = [](int i) { return "<dependencyManagement>" + deps({"t:bom" + std::to_string(i) + ":1:import"}) +
                                    "</dependencyManagement>"; };
  repo.pom("t:r:1", "<packaging>pom</packaging>" + imports(0), false);
  for (int i = 0; i < 3000; ++i)
    repo.pom("t:bom" + std::to_string(i) + ":1", "<packaging>pom</packaging>" + imports(i + 1), false);
  std::string error = errorOf([&] { resolveFrom(repo, "t:r:1"); });
  EXPECT_NE(error.find("Too many nested BOM imports below t:r:1 (more than 64 levels"), std::string::npos) << error;
}

TEST(Chains, AParentChainWithoutEndIsFetchedOnlyToTheBound) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  for (int i = 0; i < 300; ++i)
    repo.pom("t:p" + std::to_string(i) + ":1", "<parent><groupId>t</groupId><artifactId>p" + std::to_string(i + 1) +
                                                   "</artifactId><version>1</version></parent>");
  testsupport::RepoServer server(testsupport::RepoServer::Options{repo.root(), 0, false, ""});
  resolver::FileCache cache = quietCache();
  std::string error =
      errorOf([&] { resolver::fetchClassPath({"t:p0:1"}, {resolver::Repository{server.url()}}, cache); });
  EXPECT_NE(error.find("Too many parent POMs above t:p0:1"), std::string::npos) << error;
  // The 64 parents above the module, and not one more level fetched ahead.
  EXPECT_LE(server.count(".pom "), 65);
}

TEST(Properties, ReferencesThatMultiplyStopAtABound) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  std::string thousand, forty;
  for (int i = 0; i < 1000; ++i) thousand += "${p0}";
  for (int i = 0; i < 40; ++i) forty += "${p1}";
  // p2 holds 40 times p1, which holds 1000 times p0: 40 MB from a POM of a few kilobytes.
  repo.module("t:r:1", {"t:a:${p2}"},
              "<properties><p0>" + std::string(1000, 'x') + "</p0><p1>" + thousand + "</p1><p2>" + forty +
                  "</p2></properties>");
  std::string error = errorOf([&] { resolveFrom(repo, "t:r:1"); });
  EXPECT_NE(error.find("Property references in " + repo.fileUrl() + "/t/r/1/r-1.pom expand to more than 32 MiB"),
            std::string::npos)
      << brief(error);
}

TEST(Documents, APomNestedAMillionElementsDeepIsReadWithoutExhaustingTheStack) {
  resolvertest::IsolatedCache env;
  TestRepo repo(env.dir() / "repo");
  std::string open, close;
  for (int i = 0; i < 1000000; ++i) open += "<x>", close += "</x>";
  repo.rawPom("t:d:1", "<project><groupId>t</groupId><artifactId>d</artifactId><version>1</version>"
                       "<packaging>jar</packaging><description>" + open + close + "</description></project>");
  repo.jar("t:d:1");
  EXPECT_EQ(names(resolveFrom(repo, "t:d:1")), std::vector<std::string>{"d-1.jar"});
}

TEST(Versions, VersionsNestedWithoutEndCompareWithoutExhaustingTheStack) {
  // Every "-" opens a nested list in Maven's order: 50,000 of them.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "1-";
  EXPECT_EQ(resolver::compareVersions(deep + "1", deep + "1"), 0);
  EXPECT_LT(resolver::compareVersions(deep + "1", deep + "2"), 0);
  EXPECT_GT(resolver::compareVersions(deep + "1", "1-1-1"), 0);
}

}  // namespace
