// The end check of downloaded jars: a whole archive passes however it starts; one cut short anywhere fails.
#include <gtest/gtest.h>

#include "TestRepo.hpp"
#include "resolver/ZipEnd.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ZipEnd, TellsAWholeArchiveFromOneCutShort) {
  testsupport::TempDir dir;
  // A real jar: the engine's, as the build wrote it.
  const std::string jar = testsupport::readFile(fs::path(ZARN_TEST_ENGINE_REPO) / "dev/zarn/zarn-engine-support_3" /
                                                ZARN_TEST_VERSION / ("zarn-engine-support_3-" ZARN_TEST_VERSION ".jar"));
  // An end record is 22 bytes plus its comment, so here it begins 322 bytes before the end of the
  // file, and the check has to search backwards for it.
  const std::string comment(300, 'c');
  const std::vector<std::pair<std::string, std::string>> whole = {
      {"a jar", jar},
      {"a jar after a start-up script", "#!/bin/sh\nexec java -jar \"$0\" \"$@\"\n" + jar},
      {"an empty archive with a comment", resolvertest::emptyZip(comment)},
  };
  for (const auto& [name, content] : whole) {
    testsupport::writeFile(dir / "x.jar", content);
    EXPECT_EQ(resolver::zipEndProblem(dir / "x.jar"), std::nullopt) << name;
    // The 322 bytes of the empty archive are cut to 0, 21, 107, 292 and 321. 21 is one byte less
    // than the smallest end record; at 292 and 321 the record itself is whole and just its comment
    // is short.
    for (std::size_t keep : {std::size_t(0), std::size_t(21), content.size() / 3, content.size() - 30, content.size() - 1}) {
      testsupport::writeFile(dir / "x.jar", content.substr(0, keep));
      EXPECT_NE(resolver::zipEndProblem(dir / "x.jar"), std::nullopt) << name << ", cut to " << keep << " bytes";
    }
  }
  // The name alone would pass for a jar, so the check has to look at the kind of file.
  fs::create_directory(dir / "folder.jar");
  EXPECT_EQ(resolver::zipEndProblem(dir / "folder.jar"), "it is not a regular file");
  EXPECT_TRUE(resolver::isZipName("a-1.jar") && resolver::isZipName("jdk.zip"));
  // Only the last ending counts: "a-1.jar.sha1" holds ".jar" but is a checksum file.
  EXPECT_FALSE(resolver::isZipName("a-1.pom") || resolver::isZipName("a-1.jar.sha1"));
}

}  // namespace
