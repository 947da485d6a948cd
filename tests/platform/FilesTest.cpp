/*
 * Exercises the file helpers on real entries in a temporary folder made anew for each test: plain
 * files, folders, links, a pipe and an endless device. Calls that should fail go through
 * failureOf, which turns the IOError into its text, so that path and reason are compared together.
 * Absence and failure are kept apart throughout.
 */
#include "platform/Files.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Errors.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = platform::files;

// The message of the IOError that the call fails with, or "no failure".
template <typename F>
std::string failureOf(F call) {
  // Any exception other than an IOError passes through and fails the test.
  try {
    call();
  } catch (const platform::IOError& e) {
    return e.what();
  }
  return "no failure";
}

TEST(Files, ReadsUpToTheLimitAndNamesAFileBeyondIt) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "ten", "0123456789");
  EXPECT_EQ(files::read(dir / "ten", 10), "0123456789");
  EXPECT_EQ(files::read(dir / "ten"), "0123456789");
  // Ten bytes fit a limit of 10 exactly; with 9 the read fails rather than giving a shortened
  // content.
  EXPECT_EQ(failureOf([&] { files::read(dir / "ten", 9); }),
            (dir / "ten").string() + ": the file is larger than the limit of 9 bytes");
  // A file that never ends is not read to its end.
  fs::create_symlink("/dev/zero", dir / "zero");
  EXPECT_EQ(failureOf([&] { files::readIfExists(dir / "zero", 64); }),
            (dir / "zero").string() + ": the file is larger than the limit of 64 bytes");
  EXPECT_EQ(files::readIfExists(dir / "missing", 64), std::nullopt);
}

TEST(Files, FailuresNameTheFile) {
  testsupport::TempDir dir;
  fs::create_directory(dir / "folder");
  EXPECT_EQ(failureOf([&] { files::read(dir / "folder"); }), (dir / "folder").string() + ": Is a directory");
  EXPECT_EQ(failureOf([&] { files::read(dir / "missing"); }),
            (dir / "missing").string() + ": No such file or directory");
}

TEST(Files, AnEntryThatCannotBeLookedAtIsNoAbsentOne) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "file", "x");
  // A link to itself never resolves, so looking at it is an error, while the dangling link leads
  // to a missing name and counts as absent.
  fs::create_symlink("loop", dir / "loop");
  fs::create_symlink("missing", dir / "dangling");
  EXPECT_TRUE(files::exists(dir / "file"));
  EXPECT_TRUE(files::exists(dir.path()));
  EXPECT_FALSE(files::exists(dir / "missing"));
  EXPECT_FALSE(files::exists(dir / "dangling"));
  // The parent is a plain file, so nothing can exist below it: absent, not an error.
  EXPECT_FALSE(files::exists(dir / "file" / "below"));
  EXPECT_EQ(failureOf([&] { files::exists(dir / "loop"); }),
            (dir / "loop").string() + ": Too many levels of symbolic links");
  const fs::path tooLong = dir / std::string(NAME_MAX + 1, 'n');
  EXPECT_EQ(failureOf([&] { files::exists(tooLong); }), tooLong.string() + ": File name too long");
}

TEST(Files, ANamedPipeWithoutWriterIsNotWaitedFor) {
  testsupport::TempDir dir;
  // Opening a pipe for reading normally blocks until a writer comes, which would hang the test
  // here.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(files::read(dir / "fifo", 64), "");
}

TEST(Files, TheTailOfAFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "log", "0123456789");
  const files::Tail all = files::readTail(dir / "log", 10);
  EXPECT_EQ(all.content, "0123456789");
  EXPECT_EQ(all.skipped, 0u);
  const files::Tail end = files::readTail(dir / "log", 4);
  EXPECT_EQ(end.content, "6789");
  // 10 bytes less the 4 kept gives 6 skipped.
  EXPECT_EQ(end.skipped, 6u);
  fs::create_symlink("/dev/zero", dir / "zero");
  EXPECT_EQ(failureOf([&] { files::readTail(dir / "zero", 16); }),
            (dir / "zero").string() + ": the file is larger than the limit of 16 bytes");
}

}  // namespace
