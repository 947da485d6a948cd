// The Java runtime of the engine with the built launcher: "system" follows JAVA_HOME on every run.

#include <gtest/gtest.h>

#include <sstream>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

// A Java home whose bin/java notes each start in <home>.starts and runs the machine's Java.
fs::path recordingJavaHome(const fs::path& home) {
  testsupport::writeFile(home / "bin/java", "#!/bin/sh\necho started >> '" + home.string() + ".starts'\nexec '" +
                                                (e2e::systemJavaHome() / "bin/java").string() + "' \"$@\"\n");
  fs::permissions(home / "bin/java", fs::perms::owner_all);
  return home;
}

int startsOf(const fs::path& home) {
  std::error_code ec;
  if (!fs::exists(home.string() + ".starts", ec)) return 0;
  std::string text = testsupport::readFile(home.string() + ".starts");
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(SystemJava, TheJavaHomeFollowsJavaHomeOnEveryRun) {
  Project p;  // zarn-jvm-version: system
  const fs::path first = recordingJavaHome(p / "jdk-first");
  const fs::path second = recordingJavaHome(p / "jdk-second");
  fs::create_directories(p / "not-a-jdk/bin");

  // Each engine started in the foreground runs on the Java home of that run's JAVA_HOME.
  for (const fs::path& home : {first, second}) {
    auto r = p.zarn({"--no-daemon", "exit", "0"}, "", {{"JAVA_HOME", home.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(startsOf(home), 1) << home;
  }
  auto wrong = p.zarn({"--no-daemon", "exit", "0"}, "", {{"JAVA_HOME", (p / "not-a-jdk").string()}});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find((p / "not-a-jdk/bin/java").string()), std::string::npos) << wrong.err;
  auto again = p.zarn({"--no-daemon", "exit", "0"}, "", {{"JAVA_HOME", first.string()}});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(startsOf(first), 2);

  // A daemon started on one Java home is told the Java home of each later run.
  for (const fs::path& home : {first, second}) {
    auto r = p.zarn({"info"}, "", {{"JAVA_HOME", home.string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("client-java-home: " + home.string() + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
