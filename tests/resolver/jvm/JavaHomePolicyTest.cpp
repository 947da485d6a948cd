// The launcher's Java-home policy: the JVM id and index version from the project's settings, the "java-home"
// cache entry and its key, the system runtime, and the path of the java program.

#include <gtest/gtest.h>

#include <filesystem>

#include "resolver/jvm/LoopbackRepo.hpp"
#include "resolver/jvm/ScopedEnv.hpp"
#include "support/TestSupport.hpp"
#include "zarn/client/BuildInfo.hpp"
#include "zarn/launcher/Escaping.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace fs = std::filesystem;
using zarn::launcher::ZarnProcessLauncher;

namespace {

constexpr auto kRegular = zarn::constants::OutFolderMode::REGULAR;

// Each test runs in a project folder of its own, with caches of its own and the loopback repository as the
// only repository.
class JavaHomePolicy : public testing::Test {
 protected:
  // The old folder is saved before the change so that TearDown can return to it. The working
  // folder is how a test points the launcher at its project, so it must be set before any launcher
  // call.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::create_directories(project_ / "project");
    fs::current_path(project_ / "project");
    env_.set("COURSIER_CACHE", (caches_ / "v1").string());
    env_.set("COURSIER_ARCHIVE_CACHE", (caches_ / "arc").string());
    env_.set("COURSIER_REPOSITORIES", repo_.mavenUrl());
    // JAVA_HOME and the java.home property are cleared so that a runtime of the machine cannot
    // affect the result. Tests that need one set it themselves.
    env_.set("JAVA_HOME", std::nullopt);
    env_.setProperty("java.home", std::nullopt);
  }
  // Runs before the members are destroyed, so the process has left project_ by the time its
  // TempDir goes.
  void TearDown() override { fs::current_path(previous_); }

  void setting(const std::string& key, const std::string& value) {
    testsupport::writeFile(project_ / "project" / ("." + key), value + "\n");
  }
  // The index at the version the launcher asks for when the project names none.
  void defaultIndex(const std::string& json) {
    repo_.addIndex(zarn::client::Versions::coursierJvmIndexVersion(), json);
  }
  std::string runtime(const std::string& name) {
    return repo_.addRuntime(name + ".tar.gz", jvmtest::runtimeEntries(name, "21"));
  }
  // A Java home whose bin/java runs the shell script body.
  static void javaHomeAt(const fs::path& home, const std::string& body) {
    testsupport::writeFile(home / "bin/java", "#!/bin/sh\n" + body);
    fs::permissions(home / "bin/java", fs::perms::owner_all);
  }
  // The key and values of the "java-home" entry, unescaped.
  std::vector<std::string> cacheEntry() const {
    std::string text = testsupport::readFile(project_ / "project/out/zarn-launcher/java-home");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) lines.push_back(zarn::launcher::Escaping::unliteralize(text.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  jvmtest::LoopbackRepo repo_;
  testsupport::TempDir project_;
  testsupport::TempDir caches_;
  jvmtest::ScopedEnv env_;
  fs::path previous_;
};

TEST_F(JavaHomePolicy, TheDefaultIdIsResolvedOnceAndThenReadFromTheCacheEntry) {
  defaultIndex(R"({"zulu": {"21.0.2": ")" + runtime("zulu-21.0.2") + R"("}})");
  // With no setting files, both lookups return nothing, and the default id appears only in the key
  // of the entry below.
  EXPECT_EQ(ZarnProcessLauncher::zarnJvmVersion(kRegular), std::nullopt);
  EXPECT_EQ(ZarnProcessLauncher::zarnJvmIndexVersion(kRegular), std::nullopt);

  auto home = ZarnProcessLauncher::javaHome(kRegular);
  ASSERT_TRUE(home);
  EXPECT_TRUE(fs::exists(fs::path(*home) / "bin/java")) << *home;
  // The key is the bare id, because the project names no index version; with one, the key gets a
  // third part.
  EXPECT_EQ(cacheEntry(), (std::vector<std::string>{"zulu:21", *home}));

  repo_.stop();  // a warm start needs no repository
  EXPECT_EQ(ZarnProcessLauncher::javaHome(kRegular), home);
  EXPECT_EQ(ZarnProcessLauncher::javaExe(kRegular), *home + "/bin/java");
  // The path comes from the cache entry, and running it shows that it leads to a working program.
  auto java = testsupport::run({ZarnProcessLauncher::javaExe(kRegular), "-version"});
  EXPECT_EQ(java.status, 0) << java.err;
}

TEST_F(JavaHomePolicy, TheIndexVersionJoinsTheKeyAndAChangeResolvesAgain) {
  repo_.addIndex("1.0", R"({"zulu": {"21.0.1": ")" + runtime("zulu-21.0.1") + R"("}})");
  repo_.addIndex("2.0", R"({"zulu": {"21.0.2": ")" + runtime("zulu-21.0.2") + R"("}})");
  // The project and its out folder stay the same throughout, so the second lookup meets the entry
  // written by the first. Its key "zulu:21:1.0" no longer matches "zulu:21:2.0", which forces a
  // new resolution and replaces the entry.
  setting("zarn-jvm-index-version", "1.0");
  auto first = ZarnProcessLauncher::javaHome(kRegular);
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::path(*first).filename(), "zulu-21.0.1");
  EXPECT_EQ(cacheEntry(), (std::vector<std::string>{"zulu:21:1.0", *first}));

  setting("zarn-jvm-index-version", "2.0");
  auto second = ZarnProcessLauncher::javaHome(kRegular);
  ASSERT_TRUE(second);
  EXPECT_EQ(fs::path(*second).filename(), "zulu-21.0.2");
  EXPECT_EQ(cacheEntry(), (std::vector<std::string>{"zulu:21:2.0", *second}));
}

TEST_F(JavaHomePolicy, ARuntimeDeletedFromTheArchiveCacheIsInstalledAgain) {
  setting("zarn-jvm-version", "temurin:17");
  defaultIndex(R"({"temurin": {"17.0.9": ")" + runtime("temurin-17.0.9") + R"("}})");
  auto home = ZarnProcessLauncher::javaHome(kRegular);
  ASSERT_TRUE(home);
  EXPECT_EQ(cacheEntry().front(), "temurin:17");
  // The entry and its key are untouched and still match; only the folder they point to is gone. A
  // launcher that compared nothing but the key would return a missing home.
  fs::remove_all(caches_ / "arc");
  // The path is the same as before because the archive folder is named after the address, not
  // after the install.
  EXPECT_EQ(ZarnProcessLauncher::javaHome(kRegular), home);
  EXPECT_TRUE(fs::exists(fs::path(*home) / "bin/java"));
}

TEST_F(JavaHomePolicy, AnUnknownIdFailsWithTheIndexsNames) {
  setting("zarn-jvm-version", "zulu:99");
  defaultIndex(R"({"zulu": {"21.0.2": ")" + runtime("zulu-21.0.2") + R"("}})");
  try {
    // The result is not used; the call only has to throw, with the requested id quoted in its
    // message.
    ZarnProcessLauncher::javaHome(kRegular);
    FAIL() << "resolved an unknown id";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"zulu:99\""), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(project_ / "project/out/zarn-launcher/java-home")) << "nothing is cached for a failure";
}

TEST_F(JavaHomePolicy, TheSystemIdTakesJavaHomeAndTheProgramPathIsNormalised) {
  setting("zarn-jvm-version", "system");
  javaHomeAt(project_ / "jdk", "");
  // Written with a doubled and a trailing separator, the home gives the same program path.
  for (const std::string& written : {(project_ / "jdk").string(), (project_ / "jdk").string() + "/",
                                     project_.path().string() + "//jdk//"}) {
    fs::remove_all(project_ / "project/out");
    env_.set("JAVA_HOME", written);
    EXPECT_EQ(ZarnProcessLauncher::javaExe(kRegular), (project_ / "jdk/bin/java").string()) << written;
    EXPECT_EQ(cacheEntry().front(), "system");
  }
}

TEST_F(JavaHomePolicy, TheSystemIdFollowsJavaHomeOnEveryRun) {
  setting("zarn-jvm-version", "system");
  javaHomeAt(project_ / "jdk-17", "");
  javaHomeAt(project_ / "jdk-25", "");
  // A folder that is no Java home too: the engine's start fails on it, and the next run takes the next one.
  fs::create_directories(project_ / "not-a-jdk/bin");
  for (const char* home : {"jdk-17", "jdk-25", "not-a-jdk", "jdk-17"}) {
    env_.set("JAVA_HOME", (project_ / home).string());
    EXPECT_EQ(ZarnProcessLauncher::javaHome(kRegular), (project_ / home).string()) << home;
  }
}

TEST_F(JavaHomePolicy, TheSystemIdWithoutJavaHomeFollowsTheJavaProgramOnThePath) {
  setting("zarn-jvm-version", "system");
  // Two runtimes whose java program, started from PATH, reports its home and counts the times it is asked.
  for (const char* name : {"first", "second"}) {
    javaHomeAt(project_ / name, "echo asked >> '" + (project_ / name).string() + ".asked'\necho '    java.home = " +
                                    (project_ / name).string() + "' >&2\n");
  }
  for (const char* name : {"first", "second", "first", "first"}) {
    env_.set("PATH", (project_ / name / "bin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(ZarnProcessLauncher::javaHome(kRegular), (project_ / name).string()) << name;
  }
  // Once per program as long as its answer holds: the cache entry is keyed by the program.
  EXPECT_EQ(testsupport::readFile(project_ / "first.asked"), "asked\nasked\n");
  EXPECT_EQ(testsupport::readFile(project_ / "second.asked"), "asked\n");
}

TEST_F(JavaHomePolicy, ACachedHomeWithoutAnExecutableJavaIsNeverUsed) {
  defaultIndex(R"({"zulu": {"21.0.2": ")" + runtime("zulu-21.0.2") + R"("}})");
  fs::create_directories(project_ / "no-java/bin");
  javaHomeAt(project_ / "not-executable", "");
  fs::permissions(project_ / "not-executable/bin/java", fs::perms::owner_read | fs::perms::owner_write);
  for (const char* stale : {"no-java", "not-executable"}) {
    // An entry of the right key that names a folder where no java program can run.
    testsupport::writeFile(project_ / "project/out/zarn-launcher/java-home",
                           zarn::launcher::Escaping::literalize("zulu:21", true) + "\n" +
                               zarn::launcher::Escaping::literalize((project_ / stale).string(), true));
    auto home = ZarnProcessLauncher::javaHome(kRegular);
    ASSERT_TRUE(home) << stale;
    EXPECT_EQ(fs::path(*home).filename(), "zulu-21.0.2") << stale;
    EXPECT_EQ(cacheEntry(), (std::vector<std::string>{"zulu:21", *home})) << stale;
  }
}

TEST_F(JavaHomePolicy, TheSystemIdWithoutJavaHomeAsksTheJavaProgram) {
  setting("zarn-jvm-version", "system");
  fs::create_directories(project_ / "reported/bin");
  testsupport::writeFile(project_ / "bin/java", "#!/bin/sh\necho '    java.home = " + (project_ / "reported").string() +
                                                    "' >&2\n");
  // A script without the execute permission could not be started as a program.
  fs::permissions(project_ / "bin/java", fs::perms::owner_all);
  // The script's folder comes first, so it is found before a java installed in the system folders
  // that follow.
  env_.set("PATH", (project_ / "bin").string() + ":/usr/bin:/bin");
  EXPECT_EQ(ZarnProcessLauncher::javaHome(kRegular), (project_ / "reported").string());
}

TEST_F(JavaHomePolicy, IsWinFollowsTheOperatingSystemName) {
  env_.setProperty("os.name", "Windows 11");
  EXPECT_TRUE(ZarnProcessLauncher::isWin());
  env_.setProperty("os.name", "Linux");
  EXPECT_FALSE(ZarnProcessLauncher::isWin());
  // With the property absent, the answer has to be false instead of an error.
  env_.setProperty("os.name", std::nullopt);
  EXPECT_FALSE(ZarnProcessLauncher::isWin());
}

}  // namespace
