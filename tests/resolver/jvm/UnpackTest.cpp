// Unpacking runtime archives: what a well-formed archive gives, and the entries that must be refused
// before anything lands outside the target folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "resolver/jvm/ArchiveUnpacker.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/TestArchives.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using jvmtest::Entry;
using jvmtest::Format;
using resolver::jvm::ArchiveError;
using resolver::jvm::ArchiveType;

namespace {

// Uses lstat, so a link gives its own mode and not its target's. The mask keeps the set-user-id,
// set-group-id and sticky bits beside the permissions, so a surviving 04000 would show. When lstat
// fails, the test is marked failed and the zeroed struct gives 0.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Pairs the writer's name of a format with the unpacker's; both must mean the same one, as the
// test hands each to its own side.
struct FormatCase {
  Format format;
  ArchiveType type;
  const char* file;
};

class UnpackFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(UnpackFormats, UnpacksFilesFoldersAndLinksWithTheirModes) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / GetParam().file;
  // The order and the gaps matter. jdk/legal and jdk/lib have no folder entry, so they must be
  // made for the files in them. The link to ../lib comes before anything in jdk/lib, so its target
  // does not exist yet. The folder with mode 0555 comes before its file, so its mode must not get
  // in the way of writing that file.
  jvmtest::writeArchive(archive, GetParam().format,
                        {
                            Entry::folder("jdk/"),
                            Entry::folder("jdk/bin/"),
                            Entry::file("jdk/bin/java", "#!/bin/sh\n", 04755),
                            Entry::file("jdk/legal/NOTICE", "notice", 0444),
                            Entry::symlink("jdk/legal/base", "../lib"),
                            Entry::file("jdk/lib/modules", std::string(300000, 'm')),
                            Entry::hardlink("jdk/lib/modules.copy", "jdk/lib/modules"),
                            Entry::folder("jdk/readonly/", 0555),
                            Entry::file("jdk/readonly/inside", "x"),
                        });
  fs::path target = tmp / "out";
  fs::create_directory(target);
  resolver::jvm::unpackArchive(archive, GetParam().type, target);

  EXPECT_EQ(testsupport::readFile(target / "jdk/bin/java"), "#!/bin/sh\n");
  EXPECT_EQ(modeOf(target / "jdk/bin/java"), 0755u) << "set-user-id never survives";
  EXPECT_EQ(modeOf(target / "jdk/legal/NOTICE"), 0444u);
  EXPECT_EQ(fs::read_symlink(target / "jdk/legal/base"), "../lib");
  EXPECT_EQ(testsupport::readFile(target / "jdk/lib/modules").size(), 300000u);
  // Together with the file read below, this shows that the folder ends up read-only although
  // something was written into it after its own entry.
  EXPECT_EQ(modeOf(target / "jdk/readonly"), 0555u);
  EXPECT_EQ(testsupport::readFile(target / "jdk/readonly/inside"), "x");
  // fs::equivalent asks for the same file on disk, so a second copy with equal bytes would fail.
  // Zip is left out, as hard links are a tar entry type.
  if (GetParam().format != Format::Zip) {
    EXPECT_TRUE(fs::equivalent(target / "jdk/lib/modules", target / "jdk/lib/modules.copy"));
  }
}

// Without a name generator the runs are numbered in this order: a failure in /2 is the zip case.
INSTANTIATE_TEST_SUITE_P(Formats, UnpackFormats,
                         testing::Values(FormatCase{Format::TarGz, ArchiveType::Tgz, "jdk.tar.gz"},
                                         FormatCase{Format::TarXz, ArchiveType::Txz, "jdk.tar.xz"},
                                         FormatCase{Format::Zip, ArchiveType::Zip, "jdk.zip"}));

// The text in `what` also becomes the test's name, so two cases must still differ once their
// punctuation is replaced.
struct RefusedCase {
  const char* what;
  std::vector<Entry> entries;
  const char* named;  // the entry the error names
};

class RefusedEntries : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedEntries, FailBeforeAnythingLandsOutside) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / "evil.tar.gz";
  jvmtest::writeArchive(archive, Format::TarGz, GetParam().entries);
  // The target lies three folders down, so a name that climbs one or two levels still lands inside
  // the temporary folder, where the loop below can look for it.
  fs::path target = tmp / "a" / "b" / "out";
  fs::create_directories(target);
  try {
    resolver::jvm::unpackArchive(archive, ArchiveType::Tgz, target);
    // FAIL records the failure and returns from the test; the catch below is for the unpacker's
    // refusal. An exception of another type also fails the test.
    FAIL() << "unpacked " << GetParam().what;
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
  }
  // Nothing beside the target folder, or above it, was written.
  for (const auto& place : {tmp / "evil", tmp / "a" / "evil", tmp / "a" / "b" / "evil", tmp / "a" / "b" / "x"}) {
    // symlink_status does not follow links, so even a dangling link left at one of these places
    // counts as written.
    EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place;
  }
}

// Some cases look harmless as text. In the chain, "sub/here/../.." reads as the target folder
// itself, but sub/here is a link to sub, so the first ".." gives the target folder and the second
// leaves it. In the moved link, "../target" seen from d/e means d/target, inside; the same link
// under the name l2 at the top would point above the target folder. The hard link's "../x" is
// counted from the archive's top, not from jdk.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedEntries,
    testing::Values(
        RefusedCase{"a .. step", {Entry::file("../evil", "x")}, "../evil"},
        RefusedCase{"a .. step inside a name", {Entry::file("jdk/../../evil", "x")}, "jdk/../../evil"},
        RefusedCase{"an absolute name", {Entry::file("/tmp/zarn-evil-absolute", "x")}, "/tmp/zarn-evil-absolute"},
        RefusedCase{"an absolute link", {Entry::symlink("jdk/passwd", "/etc/passwd")}, "jdk/passwd"},
        RefusedCase{"a link climbing out", {Entry::symlink("jdk/up", "../../evil")}, "jdk/up"},
        RefusedCase{"a chain of links climbing out",
                    {Entry::folder("sub/"), Entry::symlink("sub/here", "."), Entry::symlink("out", "sub/here/../..")},
                    "out"},
        RefusedCase{"a write through a link",
                    {Entry::folder("real/"), Entry::symlink("jdk", "real"), Entry::file("jdk/evil", "x")},
                    "jdk/evil"},
        RefusedCase{"a hard link climbing out", {Entry::hardlink("jdk/h", "../x")}, "jdk/h"},
        RefusedCase{"a hard link moving a link to another folder",
                    {Entry::folder("d/"), Entry::folder("d/e/"), Entry::file("d/target", "t"),
                     Entry::symlink("d/e/l", "../target"), Entry::hardlink("l2", "d/e/l")},
                    "l2"},
        RefusedCase{"a device file", {Entry::device("jdk/null")}, "jdk/null"},
        RefusedCase{"a pipe", {Entry::fifo("jdk/pipe")}, "jdk/pipe"},
        // Names become the paths of a Java home, which messages and command lines show.
        RefusedCase{"a control character in a name", {Entry::folder("jdk\x1b]0;TITLE\x07/")},
                    "jdk\\x1B]0;TITLE\\x07"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores here: "a .. step" becomes
      // "a____step". The cast is needed because isalnum is undefined for negative char values.
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// `error` is looked for as a part of the message, and `absent` is a path below the target folder.
struct LimitCase {
  const char* what;
  std::vector<Entry> entries;
  resolver::jvm::UnpackLimits limits;
  const char* error;
  const char* absent;  // an entry that must not have been written
  // GoogleTest finds this by argument-dependent lookup and prints the short text instead of the
  // bytes of the whole case.
  friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.what; }
};

class UnpackLimitCases : public testing::TestWithParam<LimitCase> {};

TEST_P(UnpackLimitCases, StopTheArchive) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / "big.tar.gz";
  jvmtest::writeArchive(archive, Format::TarGz, GetParam().entries);
  fs::path target = tmp / "out";
  fs::create_directory(target);
  try {
    resolver::jvm::unpackArchive(archive, ArchiveType::Tgz, target, GetParam().limits);
    FAIL() << "unpacked " << GetParam().what;
  } catch (const ArchiveError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
  }
  // Just this one path is checked: entries before the limit was reached may already be on disk.
  EXPECT_FALSE(fs::exists(target / GetParam().absent));
}

// Names count from 0, so with n = 11 the eleventh file, the first above a limit of 10, is f10.
std::vector<Entry> manyFiles(int n) {
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) out.push_back(Entry::file("f" + std::to_string(i), "x"));
  return out;
}

// Links whose targets go up and down 800 times each: cheap to store, costly to follow.
std::vector<Entry> windingLinks(int n) {
  // 800 times 5 bytes plus the final "x" make 4001 bytes, below the 4096 that the name case
  // expects as the bound. Each target has 1601 parts to follow, so 100 links come to 160100.
  std::string target;
  for (int i = 0; i < 800; ++i) target += "x/../";
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) out.push_back(Entry::symlink("l" + std::to_string(i), target + "x"));
  return out;
}

// Builds a path just over the limit out of one-letter folders, so that its total length is too
// great and not that of a single part. With a limit of 4096 the loop stops at 4098 bytes, and the
// last "x" makes 4099.
std::string deepName() {
  std::string name;
  while (name.size() <= resolver::jvm::kMaxEntryName) name += "a/";
  return name + "x";
}

// The limits are bytes first, then entries. Each case should cross just one: the two files of 600
// KiB have 614400 bytes each, so the first fits into 1048576 and both together (1228800) do not.
// The links get room for 1000 entries, so that their 100 do not fail by count.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackLimitCases,
    testing::Values(
        LimitCase{"more entries than allowed", manyFiles(11), {1 << 20, 10}, "it holds more than 10 entries", "f10"},
        LimitCase{"files that together are larger than allowed",
                  {Entry::zeros("a", 600 << 10), Entry::zeros("b", 600 << 10)},
                  {1 << 20, 100},
                  "it unpacks to more than 1 MiB",
                  "b"},
        LimitCase{"a file that declares more than allowed", {Entry::zeros("big", 8 << 20)}, {1 << 20, 100},
                  "it unpacks to more than 1 MiB", "big"},
        LimitCase{"a name longer than the system's limit", {Entry::file(deepName(), "x")}, {1 << 20, 100},
                  "its name is longer than 4096 bytes", "a"},
        LimitCase{"links that take too many steps to check", windingLinks(100), {1 << 20, 1000},
                  "the archive's links take too many steps to check", "x"}),
    [](const testing::TestParamInfo<LimitCase>& info) {
      std::string name;
      // The same replacement as for the refused cases, so here too the descriptions must stay
      // distinct after it.
      for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(Unpack, ReadsOneEntryOfAJar) {
  testsupport::TempDir tmp;
  fs::path jar = tmp / "index.jar";
  jvmtest::writeArchive(jar, Format::Zip, {Entry::file("META-INF/MANIFEST.MF", "m"), Entry::file("a/b.json", "{}")});
  EXPECT_EQ(resolver::jvm::readZipEntry(jar, "a/b.json"), std::optional<std::string>("{}"));
  // A missing entry is an ordinary answer, no value, while a file that is no zip throws; callers
  // can tell the two apart.
  EXPECT_EQ(resolver::jvm::readZipEntry(jar, "a/c.json"), std::nullopt);
  testsupport::writeFile(tmp / "broken.jar", "not a zip");
  EXPECT_THROW(resolver::jvm::readZipEntry(tmp / "broken.jar", "a"), ArchiveError);
}

TEST(Unpack, AJarEntryIsReadOnlyUpToItsLimit) {
  testsupport::TempDir tmp;
  fs::path jar = tmp / "index.jar";
  jvmtest::writeArchive(jar, Format::Zip, {Entry::zeros("index.json", 4 << 20)});
  try {
    // The entry has 4 MiB and the limit is 1 MiB, so the read must end in an error and not in a
    // shortened text.
    resolver::jvm::readZipEntry(jar, "index.json", 1 << 20);
    FAIL() << "read it whole";
  } catch (const ArchiveError& e) {
    // The message must name the entry, then the jar, then the limit in MiB.
    const std::string expected = "index.json in " + jar.string() + ": it is larger than 1 MiB";
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
        << e.what();
  }
  // The limit is inclusive: an entry of exactly 4 MiB is read whole under a limit of 4 MiB.
  EXPECT_EQ(resolver::jvm::readZipEntry(jar, "index.json", 4 << 20)->size(), std::size_t(4) << 20);
}

}  // namespace
