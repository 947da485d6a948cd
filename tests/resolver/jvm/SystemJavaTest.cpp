// The JVM id "system": JAVA_HOME, else what the java program on the executable search path reports.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/ScopedEnv.hpp"
#include "resolver/jvm/SystemJava.hpp"
#include "resolver/jvm/TestArchives.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;

namespace {

using jvmtest::ScopedEnv;

TEST(SystemJava, JavaHomeWinsWhenSet) {
  ScopedEnv env;
  // Nothing here creates the folder, so the expected answer is the variable's text as it stands.
  env.set("JAVA_HOME", "/opt/some-jdk");
  EXPECT_EQ(resolver::jvm::systemJavaHome(), std::optional<std::string>("/opt/some-jdk"));
}

TEST(SystemJava, WithoutJavaHomeAsksTheJavaProgramOnThePath) {
  testsupport::TempDir tmp;
  // A java program that reports its settings the way the real one does, on standard error.
  testsupport::writeFile(tmp / "bin/java",
                         "#!/bin/sh\n"
                         "echo 'Property settings:' >&2\n"
                         "echo '    file.separator = /' >&2\n"
                         "echo '    java.home = /opt/reported home' >&2\n"
                         "echo '    java.version = 21' >&2\n"
                         "echo 'openjdk version \"21\"' >&2\n");
  // A search on PATH takes only an executable file, so the script gets mode 0700.
  fs::permissions(tmp / "bin/java", fs::perms::owner_all);
  ScopedEnv env;
  env.set("JAVA_HOME", std::nullopt);
  env.set("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  // The blank in "reported home" must be kept: the value runs to the end of its line.
  EXPECT_EQ(resolver::jvm::systemJavaHome(), std::optional<std::string>("/opt/reported home"));

  env.set("JAVA_HOME", "");  // empty is no home
  // PATH still leads to the script above, so the same answer shows that the empty variable was
  // passed over.
  EXPECT_EQ(resolver::jvm::systemJavaHome(), std::optional<std::string>("/opt/reported home"));
}

TEST(SystemJava, TheMachinesOwnJavaReportsItsHome) {
  // Found before the environment changes, because this lookup itself goes by JAVA_HOME and PATH.
  fs::path java = jvmtest::hostJava();
  ScopedEnv env;
  env.set("JAVA_HOME", std::nullopt);
  env.set("PATH", java.parent_path().string());
  auto home = resolver::jvm::systemJavaHome();
  ASSERT_TRUE(home);
  EXPECT_TRUE(fs::exists(fs::path(*home) / "bin" / "java")) << *home;
}

TEST(SystemJava, NoneWithoutJavaHomeOrJava) {
  testsupport::TempDir empty;
  ScopedEnv env;
  env.set("JAVA_HOME", std::nullopt);
  // An empty folder is the whole PATH, so a java installed on the machine cannot be found.
  env.set("PATH", empty.path().string());
  EXPECT_EQ(resolver::jvm::systemJavaHome(), std::nullopt);
}

TEST(SystemJava, AJavaProgramThatPrintsWithoutEndIsStopped) {
  testsupport::TempDir tmp;
  // exec turns the shell itself into yes, so the script leaves no second process. Each printed
  // line has 10 bytes, so 104858 lines pass 1 MiB (1048576 bytes).
  testsupport::writeFile(tmp / "bin/java", "#!/bin/sh\nexec yes java.home >&2\n");
  fs::permissions(tmp / "bin/java", fs::perms::owner_all);
  ScopedEnv env;
  env.set("JAVA_HOME", std::nullopt);
  // yes is a program of its own, so the system folders must follow the test's.
  env.set("PATH", (tmp / "bin").string() + ":/usr/bin:/bin");
  EXPECT_EQ(testsupport::errorOf([] { resolver::jvm::systemJavaHome(); }),
            "The java program on the executable search path printed more than 1 MiB when asked for its settings");
}

TEST(SystemJava, ReadsTheJavaHomeLineOfTheSettings) {
  // The carriage return before the line feed must not end up in the path.
  EXPECT_EQ(resolver::jvm::javaHomeFromSettings("x\r\n    java.home = /a/b\r\n    java.io = c\n"),
            std::optional<std::string>("/a/b"));
  // The key must match whole: "java.home.x" only begins with it.
  EXPECT_EQ(resolver::jvm::javaHomeFromSettings("    java.home.x = /a\n"), std::nullopt);
  EXPECT_EQ(resolver::jvm::javaHomeFromSettings(""), std::nullopt);
}

}  // namespace
