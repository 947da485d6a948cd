// Resolving a Java runtime end to end: a JVM index module and runtime archives served by a loopback HTTP
// server, the shared download cache and the archive cache in temporary folders.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "resolver/Cache.hpp"
#include "resolver/jvm/CacheDownloads.hpp"
#include "resolver/jvm/JavaHomeFinder.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/LoopbackRepo.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using jvmtest::Entry;
using resolver::jvm::ArchiveCache;
using resolver::jvm::JavaHomeFinder;

namespace {

// gtest builds a new fixture for each test, so each one has its own server, its own empty caches
// and its own request counts.
class JavaHomeFinderTest : public testing::Test {
 protected:
  // These values replace the ones the shared test environment set. They must be in place before
  // find(), which reads the cache settings from the environment on each call.
  void SetUp() override {
    ::setenv("COURSIER_CACHE", (caches_ / "v1").c_str(), 1);
    ::setenv("COURSIER_ARCHIVE_CACHE", (caches_ / "arc").c_str(), 1);
  }

  // A runtime archive whose single top folder is named after the file, listed in the index.
  std::string runtime(const std::string& name, const std::string& version) {
    // The result is the address as the index spells it, with the archive type in front: "tgz+<base
    // URL>/jdk/<name>.tar.gz".
    return repo_.addRuntime(name + ".tar.gz", jvmtest::runtimeEntries(name, version));
  }

  // What one launcher run does: a fresh download cache and finder.
  fs::path find(const std::string& id, const std::string& indexVersion = "1.0") {
    // Nothing in memory outlives a call, so whatever a second find() reuses comes from the cache
    // folders on disk. The loopback Maven folder is the one repository passed in.
    resolver::FileCache cache(resolver::CacheSettings::fromEnvironment(), resolver::ProgressLogger::silent());
    resolver::jvm::CacheDownloads downloads(cache, {resolver::repositoryOf(repo_.mavenUrl())});
    JavaHomeFinder finder(downloads, ArchiveCache(ArchiveCache::defaultLocation()), indexVersion);
    return finder.find(id);
  }

  // Gives the trace of the failure, which also holds the name of the error type. A success gives
  // "(no error)", so a test that looks for a message then fails and prints that text.
  std::string errorOf(const std::string& id, const std::string& indexVersion = "1.0") {
    try {
      find(id, indexVersion);
    } catch (const std::exception& e) {
      return platform::trace(e);
    }
    return "(no error)";
  }

  // Works out the place by the cache's own rule and does not need the folder to exist, so tests
  // can also use it to show that nothing was installed. The base URL is a stored copy and still
  // works after stop().
  fs::path archiveFolder(const std::string& file) const {
    return ArchiveCache(caches_ / "arc").folderOf(resolver::jvm::ArchiveUrl::parse(repo_.baseUrl() + "/jdk/" + file));
  }

  // Where the download cache keeps a file of the loopback server.
  fs::path downloaded(const std::string& path) {
    return caches_ / "v1" / "http" / ("127.0.0.1%3A" + std::to_string(repo_.server().port())) / path;
  }

  jvmtest::LoopbackRepo repo_;
  testsupport::TempDir caches_;
};

TEST_F(JavaHomeFinderTest, InstallsOnceAndFindsTheRuntimeAgainWithoutTheNetwork) {
  repo_.addIndex("1.0", R"({"zulu": {"21.0.1": ")" + runtime("zulu-21.0.1", "21.0.1") + R"(", "21.0.2": ")" +
                            runtime("zulu-21.0.2", "21.0.2") + R"("}})");
  // Both versions match "21"; the higher one, 21.0.2, is taken.
  fs::path home = find("zulu:21");
  EXPECT_EQ(home, archiveFolder("zulu-21.0.2.tar.gz") / "zulu-21.0.2");
  // Starting the program shows that unpacking kept its executable bit.
  auto java = testsupport::run({(home / "bin/java").string(), "-version"});
  EXPECT_EQ(java.status, 0) << java.err;

  repo_.stop();
  // With the server gone, the index has to come from the download cache and the runtime from the
  // archive cache. The full version leads to the same folder as the short one.
  EXPECT_EQ(find("zulu:21"), home);
  EXPECT_EQ(find("zulu:21.0.2"), home);
}

TEST_F(JavaHomeFinderTest, TheIndexVersionChoosesTheIndex) {
  repo_.addIndex("1.0", R"({"temurin": {"17.0.9": ")" + runtime("temurin-17.0.9", "17.0.9") + R"("}})");
  repo_.addIndex("2.0", R"({"temurin": {"17.0.10": ")" + runtime("temurin-17.0.10", "17.0.10") + R"("}})");
  // An id without a distribution finds temurin here. Both indexes list a 17, so the file name
  // alone tells which index was read.
  EXPECT_EQ(find("17", "1.0").filename(), "temurin-17.0.9");
  EXPECT_EQ(find("17", "2.0").filename(), "temurin-17.0.10");
}

TEST_F(JavaHomeFinderTest, AnUnknownIdNamesTheIdAndWhatTheIndexKnows) {
  repo_.addIndex("1.0", R"({"zulu": {"21.0.2": ")" + runtime("zulu-21.0.2", "21.0.2") + R"("}})");
  std::string error = errorOf("zulu:22");
  EXPECT_NE(error.find("JvmNotFoundError"), std::string::npos) << error;
  EXPECT_NE(error.find("\"zulu:22\""), std::string::npos) << error;
  EXPECT_NE(error.find("closest: 21.0.2"), std::string::npos) << error;
  // Here the distribution itself is misspelled, so the hint is a distribution name instead of a
  // version.
  error = errorOf("zullu:21");
  EXPECT_NE(error.find("closest: zulu"), std::string::npos) << error;
}

TEST_F(JavaHomeFinderTest, AnArchiveThatClimbsOutFailsAndLeavesNoRuntime) {
  std::vector<Entry> entries = jvmtest::runtimeEntries("evil", "21");
  // The path starts inside the runtime's own folder, so a look at its first part is not enough:
  // "evil/.." cancels out and the two remaining ".." lead two levels above the folder being
  // unpacked.
  entries.push_back(Entry::file("evil/../../../escaped", "x"));
  std::string url = repo_.addRuntime("evil.tar.gz", entries);
  repo_.addIndex("1.0", R"({"zulu": {"21": ")" + url + R"("}})");
  std::string error = errorOf("zulu:21");
  EXPECT_NE(error.find("evil/../../../escaped"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(archiveFolder("evil.tar.gz")));
  // A later run fails the same way rather than finding a half-unpacked runtime.
  EXPECT_NE(errorOf("zulu:21").find("evil/../../../escaped"), std::string::npos);
}

TEST_F(JavaHomeFinderTest, CredentialsInArchiveAddressesNeverShow) {
  std::string address = repo_.baseUrl();
  address.insert(address.find("://") + 3, "jvmuser:jvmS3cret@");
  // Three ways to fail with the same address: an archive the server does not have, the type "rar",
  // and an address without any "type+" in front.
  repo_.addIndex("1.0", R"({"zulu": {"21": "tgz+)" + address + R"(/jdk/missing.tar.gz"}, "bad": {"1": "rar+)" +
                            address + R"(/jdk/x.rar", "2": ")" + address + R"(/jdk/x.7z"}})");
  for (const char* id : {"zulu:21", "bad:1", "bad:2"}) {
    std::string error = errorOf(id);
    EXPECT_NE(error, "(no error)") << id;
    EXPECT_EQ(error.find("jvmS3cret"), std::string::npos) << id << ": " << error;
    EXPECT_EQ(error.find("jvmuser"), std::string::npos) << id << ": " << error;
  }
  // Hiding the credentials must not cost the reader the address: the rest of it still shows.
  EXPECT_NE(errorOf("zulu:21").find("from " + repo_.baseUrl() + "/jdk/missing.tar.gz"), std::string::npos);
}

TEST_F(JavaHomeFinderTest, AnIndexThatDoesNotParseNamesTheFileToDelete) {
  // The broken JSON sits in a well-formed jar, so the download succeeds and the failure comes from
  // parsing.
  repo_.addIndex("1.0", "{\"zulu\": ");
  std::string error = errorOf("zulu:21");
  const std::string module = resolver::jvm::JvmPlatform::current().indexModule();
  // The port is what follows the last colon; the first colon belongs to the scheme.
  fs::path jar = caches_ / "v1" / "http" / ("127.0.0.1%3A" + repo_.baseUrl().substr(repo_.baseUrl().rfind(':') + 1)) /
                 "maven/io/get-coursier/jvm/indices" / module / "1.0" / (module + "-1.0.jar");
  EXPECT_NE(error.find("(" + jar.string() + ") is not valid JSON"), std::string::npos) << error;
}

TEST_F(JavaHomeFinderTest, AnArchiveCutShortIsRemovedAndTheNextRunDownloadsItAgain) {
  const std::string url = runtime("zulu-21", "21");
  repo_.addIndex("1.0", R"({"zulu": {"21": ")" + url + R"("}})");
  // Half the archive, then the connection closes: without a length or a checksum, nothing tells at once.
  const auto size = fs::file_size(repo_.root() / "www/jdk/zulu-21.tar.gz");
  // With "times":1 the rule cuts the first answer only, so the second request gets the whole
  // archive.
  repo_.server().setRules(R"({"rules":[{"match":"/jdk/zulu-21.tar.gz","cut":)" + std::to_string(size / 2) +
                          R"(,"times":1}]})");
  std::string error = errorOf("zulu:21");
  EXPECT_NE(error.find("Cannot read the archive " + downloaded("jdk/zulu-21.tar.gz").string() + ": "),
            std::string::npos)
      << error;
  EXPECT_NE(error.find(" (removed from the download cache: the next run downloads it again)"), std::string::npos)
      << error;
  // Were the cut file to stay, the next run would take it from the cache and fail again.
  EXPECT_FALSE(fs::exists(downloaded("jdk/zulu-21.tar.gz")));
  EXPECT_FALSE(fs::exists(archiveFolder("zulu-21.tar.gz")));

  EXPECT_EQ(find("zulu:21"), archiveFolder("zulu-21.tar.gz") / "zulu-21");
  // One request for the cut copy and one for the whole: the second run really went back to the
  // server.
  EXPECT_EQ(repo_.downloadsOf("/jdk/zulu-21.tar.gz"), 2);
}

TEST_F(JavaHomeFinderTest, AJvmIndexThatCannotBeReadIsNotKept) {
  repo_.addIndex("1.0", R"({"zulu": {"21": ")" + runtime("zulu-21", "21") + R"("}})");
  const std::string served = "/maven/" + jvmtest::LoopbackRepo::indexJarPath("1.0");
  // substr(1) drops the leading slash, because appending an absolute path would discard the cache
  // folder in front of it.
  const fs::path jar = downloaded(served.substr(1));
  // Cut short once without a length: the download sees that the jar's end is missing and fetches it again.
  const auto size = fs::file_size(repo_.root() / ("www" + served));
  // Ten bytes short falls within the end record, which is at least 22 bytes long. Unlike the cut
  // tar.gz, this is noticed during the download, so a single find() succeeds after two requests.
  repo_.server().setRules(R"({"rules":[{"match":")" + served + R"(","cut":)" + std::to_string(size - 10) +
                          R"(,"times":1}]})");
  EXPECT_EQ(find("zulu:21").filename(), "zulu-21");
  EXPECT_EQ(repo_.downloadsOf(served), 2);
  EXPECT_EQ(testsupport::readFile(jar), testsupport::readFile(repo_.root() / ("www" + served)));

  // Damaged before its central directory (as another program may have kept it): removed from the cache.
  std::string bytes = testsupport::readFile(jar);
  // "PK\x01\x02" starts a central directory header, and the entries' data lies before it.
  const std::size_t directory = bytes.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  // The first four bytes, the directory and the end record stay as they were. The file therefore
  // still ends like a whole archive, and the damage shows only when an entry is read.
  std::fill(bytes.begin() + 4, bytes.begin() + static_cast<std::ptrdiff_t>(directory), 'x');
  testsupport::writeFile(jar, bytes);
  const std::string error = errorOf("zulu:21");
  EXPECT_NE(error.find("Cannot read the JVM index io.get-coursier.jvm.indices:"), std::string::npos) << error;
  EXPECT_NE(error.find(" (removed from the download cache: the next run downloads it again)"), std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(jar));
  EXPECT_EQ(find("zulu:21").filename(), "zulu-21");
  // The cut download, its repeat, and the fetch after the damaged jar was removed.
  EXPECT_EQ(repo_.downloadsOf(served), 3);
}

TEST_F(JavaHomeFinderTest, AnArchiveWithoutOneJavaHomeFailsNamingItAndNothingIsKept) {
  struct Case {
    std::string file;
    std::vector<Entry> entries;
    std::string error;
  };
  // Two complete runtimes side by side: each folder would do alone, so only their number is wrong.
  std::vector<Entry> twoFolders = jvmtest::runtimeEntries("jdk-a", "21");
  for (const Entry& e : jvmtest::runtimeEntries("jdk-b", "21")) twoFolders.push_back(e);
  const std::vector<Case> cases = {
      {"twotop.tar.gz", twoFolders, "holds 2 top-level entries (jdk-a, jdk-b), where a Java runtime archive holds "
                                    "one folder, the Java home"},
      {"file.tar.gz", {Entry::file("release", "JAVA_VERSION=\"21\"\n")}, "holds the file release, where"},
      {"nojava.tar.gz", {Entry::folder("jdk/"), Entry::file("jdk/release", "JAVA_VERSION=\"21\"\n")},
       "has no executable bin/java in its folder jdk"},
  };
  int version = 0;
  for (const Case& c : cases) {
    // Each case gets an index version of its own (1.0, 2.0, 3.0), since an index already in the
    // download cache would be read again with the previous case's address.
    const std::string index = std::to_string(++version) + ".0";
    repo_.addIndex(index, R"({"zulu": {"21": ")" + repo_.addRuntime(c.file, c.entries) + R"("}})");
    const std::string expected = "The Java runtime archive " + repo_.baseUrl() + "/jdk/" + c.file + " " + c.error;
    // The message after << is built only when the check fails, so errorOf() normally runs once per
    // case.
    EXPECT_NE(errorOf("zulu:21", index).find(expected), std::string::npos) << errorOf("zulu:21", index);
    EXPECT_FALSE(fs::exists(archiveFolder(c.file))) << c.file;
  }
}

TEST_F(JavaHomeFinderTest, TextsOfTheIndexReachMessagesEscaped) {
  // Distribution names, versions and addresses that hold terminal commands (ESC, BEL, the C1 control CSI).
  const std::string evil = R"(\u001b[31mEVIL\u001b]0;TITLE\u0007\u009b2J)";
  repo_.addIndex("1.0", R"({"h5": {"1": "tgz+http://h/h5.tar.gz"}, ")" + evil + R"(": {"1": "tgz+http://h/e.tar.gz"},
                            "zulu": {"21)" + evil + R"(": "tgz+http://h/a.tar.gz",
                                     "21.0.1": "tgz+)" + repo_.baseUrl() + "/jdk/x" + evil + R"(.tar.gz",
                                     "17": "rar)" + evil + R"(+http://h/x.rar"}})");
  struct Case {
    std::string name, id;
  };
  // Each id brings a different text of the index into the message: the known distributions, the
  // known versions, the address and the archive type.
  for (const Case& c : {Case{"an unknown distribution", "h6:1"}, Case{"an unknown version", "zulu:22"},
                        Case{"an archive address", "zulu:21"}, Case{"an archive type", "zulu:17"}}) {
    const std::string error = errorOf(c.id);
    EXPECT_NE(error.find("\\x1B"), std::string::npos) << c.name << ": " << error;
    // U+009B is the bytes C2 9B in UTF-8, so looking for the byte 9B finds it unescaped.
    for (char raw : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(error.find(raw), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(JavaHomeFinderTest, ConcurrentInstallsInSeparateProcessesAllSucceedWithOneCopy) {
  std::vector<Entry> entries = jvmtest::runtimeEntries("zulu-21", "21");
  // 300 files of 8 KiB, about 2.4 MB, give the unpacking some length for the processes to overlap
  // in.
  for (int i = 0; i < 300; ++i) {
    entries.push_back(Entry::file("zulu-21/lib/f" + std::to_string(i), std::string(8192, 'j')));
  }
  std::string url = repo_.addRuntime("zulu-21.tar.gz", entries);
  repo_.addIndex("1.0", R"({"zulu": {"21": ")" + url + R"("}})");

  // The pipe is a starting gate. No byte is ever written: read() blocks until every copy of the
  // write end is closed, so each child closes its own and the parent's close then releases all
  // four together.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // A child must leave through _exit: going on would run the rest of the test and the fixture's
    // destructors a second time. Status 0 means a full home, 2 a home without its last file, 3 an
    // exception.
    if (pid == 0) {
      ::close(start[1]);
      char c;
      (void)::read(start[0], &c, 1);
      try {
        fs::path home = find("zulu:21");
        testsupport::writeFile(caches_ / ("home-" + std::to_string(i)), home.string());
        ::_exit(fs::exists(home / "lib/f299") ? 0 : 2);
      } catch (const std::exception& e) {
        testsupport::writeFile(caches_ / ("error-" + std::to_string(i)), platform::trace(e));
        ::_exit(3);
      }
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    // A child's failed expectations would not reach the parent, so it leaves its error in a file
    // that is shown here.
    fs::path error = caches_ / ("error-" + std::to_string(i));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (fs::exists(error) ? testsupport::readFile(error) : std::to_string(status));
  }
  fs::path folder = archiveFolder("zulu-21.tar.gz");
  for (std::size_t i = 0; i < children.size(); ++i) {
    EXPECT_EQ(testsupport::readFile(caches_ / ("home-" + std::to_string(i))), (folder / "zulu-21").string());
  }
  // The processes share the download too: one fetched the archive and the others used its copy.
  EXPECT_EQ(repo_.downloadsOf("/jdk/zulu-21.tar.gz"), 1);
  // Next to the runtime only lock files may remain; a leftover folder from unpacking would fail
  // here.
  for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == folder.filename() || name.ends_with(".lock")) << "left behind: " << name;
  }
}

TEST_F(JavaHomeFinderTest, WithoutTheNetworkTheErrorNamesWhatCouldNotBeFetched) {
  std::string first = runtime("zulu-21.0.2", "21.0.2");
  std::string second = runtime("zulu-17.0.9", "17.0.9");
  repo_.addIndex("1.0", R"({"zulu": {"21.0.2": ")" + first + R"(", "17.0.9": ")" + second + R"("}})");
  find("zulu:21");  // the index is in the download cache now
  repo_.stop();

  // The cached index still turns 17 into 17.0.9, but that archive was never fetched, so the error
  // can name both the exact version and the address.
  std::string error = errorOf("zulu:17");
  EXPECT_NE(error.find("zulu:17.0.9"), std::string::npos) << error;
  EXPECT_NE(error.find(repo_.baseUrl() + "/jdk/zulu-17.0.9.tar.gz"), std::string::npos) << error;

  error = errorOf("zulu:21", "3.0");  // an index version never fetched
  EXPECT_NE(error.find("io.get-coursier.jvm.indices:" + resolver::jvm::JvmPlatform::current().indexModule() + ":3.0"),
            std::string::npos)
      << error;
}

}  // namespace
