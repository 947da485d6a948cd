// The archive cache: one complete unpacked copy per archive, whatever happens around it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "resolver/Cache.hpp"
#include "resolver/jvm/ArchiveCache.hpp"
#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/TestArchives.hpp"
#include "support/TestSupport.hpp"

namespace fs = std::filesystem;
using jvmtest::Entry;
using jvmtest::Format;
using resolver::jvm::ArchiveCache;
using resolver::jvm::ArchiveError;
using resolver::jvm::ArchiveUrl;

namespace {

// The port is there on purpose: its colon has to appear as %3A in the folder name, while the
// "tgz+" prefix does not appear at all.
const ArchiveUrl kUrl = ArchiveUrl::parse("tgz+https://jdk.example.test:8443/dist/jdk-21.tar.gz");

// Lock files are left out because they may stay after an install; other dot names would be
// leftovers. The iterator throws if the folder is missing, so callers look only after get has
// created the parent folder.
std::vector<std::string> hiddenEntries(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind('.', 0) == 0 && name.find(".lock") == std::string::npos) out.push_back(name);
  }
  return out;
}

TEST(ArchiveCache, NamesTheFolderAfterTheUrlsCachePath) {
  ArchiveCache cache("/cache/arc");
  EXPECT_EQ(cache.folderOf(kUrl), fs::path("/cache/arc/https/jdk.example.test%3A8443/dist/jdk-21.tar.gz"));
  // An address from the index never names a folder outside the cache.
  EXPECT_THROW(cache.folderOf(ArchiveUrl::parse("tgz+https://h/a/../../../x.tar.gz")), resolver::UnsafePathError);
}

TEST(ArchiveCache, ACompressionBombIsRefusedBeforeItFillsTheDisk) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / "bomb.tar.gz";
  // 100 MiB of zeros compress to a few hundred KiB: far more than a runtime archive unpacks to.
  jvmtest::writeArchive(archive, Format::TarGz, {Entry::folder("jdk/"), Entry::zeros("jdk/lib/modules", 100 << 20)});
  ArchiveCache cache(tmp / "arc");
  // A plain try block instead of EXPECT_THROW, because the message has to be checked too. If get
  // returns normally, FAIL ends the test here.
  try {
    cache.get(kUrl, [&] { return archive; });
    FAIL() << "unpacked the bomb";
  } catch (const ArchiveError& e) {
    // The single entry of 100 MiB is above the 64 MiB named in the message, although the archive
    // file itself is small.
    const std::string expected = "Refusing the archive " + archive.string() + ": it unpacks to more than 64 MiB";
    EXPECT_NE(std::string(e.what()).find(expected), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(cache.folderOf(kUrl)));
  // Neither the final folder nor a temporary one beside it may remain after the refusal.
  EXPECT_EQ(hiddenEntries(cache.folderOf(kUrl).parent_path()), std::vector<std::string>{});
}

TEST(ArchiveCache, ConcurrentInstallsInSeparateProcessesLeaveOneCopyAndDownloadOnce) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / "jdk.tar.gz";
  std::vector<Entry> entries = jvmtest::runtimeEntries("jdk-21", "21");
  // These files add 800 KiB (200 × 4096 bytes) so that unpacking takes long enough for the
  // children to overlap. The last one, f199, is what each child looks for to tell a complete copy
  // from a partial one.
  for (int i = 0; i < 200; ++i) {
    entries.push_back(Entry::file("jdk-21/lib/f" + std::to_string(i), std::string(4096, 'x')));
  }
  jvmtest::writeArchive(archive, Format::TarGz, entries);
  ArchiveCache cache(tmp / "arc");
  fs::path downloads = tmp / "downloads.log";

  // The pipe is a starting gate. Nothing is ever written to it: a read blocks as long as some
  // process holds the write end open, and returns once the last one is closed.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must close the write end it inherited, or its own copy would keep the pipe open
    // and its read would never return.
    if (pid == 0) {
      ::close(start[1]);
      char c;
      (void)::read(start[0], &c, 1);  // all children start together
      // The exit code carries the outcome: 0 for a complete runtime, 2 for missing files, 3 for an
      // exception. _exit leaves at once, so the child never runs on into the parent's test code or
      // its cleanup.
      try {
        // The callback adds one line per call, so the log counts downloads across all processes.
        // The stream is a temporary that is flushed and closed at the end of the statement, before
        // _exit could lose its text.
        fs::path folder = cache.get(kUrl, [&] {
          std::ofstream(downloads, std::ios::app) << "download\n";
          return archive;
        });
        ::_exit(fs::exists(folder / "jdk-21/bin/java") && fs::exists(folder / "jdk-21/lib/f199") ? 0 : 2);
      } catch (...) {
        ::_exit(3);
      }
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);  // end of file releases every child at once
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(testsupport::readFile(downloads), "download\n");
  fs::path folder = cache.folderOf(kUrl);
  EXPECT_TRUE(hiddenEntries(folder.parent_path()).empty()) << "no temporary folder is left";
  // The archive has one top folder, jdk-21, so a second entry here would mean that copies were
  // mixed.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(ArchiveCache, AFailedUnpackLeavesNothingThatALaterRunWouldTakeForARuntime) {
  testsupport::TempDir tmp;
  fs::path evil = tmp / "evil.tar.gz";
  std::vector<Entry> entries = jvmtest::runtimeEntries("jdk-21", "21");
  // The path enters jdk-21, leaves it again and then climbs one level above the unpack folder. It
  // is the last entry, so the valid runtime entries come before it in the archive.
  entries.push_back(Entry::file("jdk-21/../../escape", "x"));
  jvmtest::writeArchive(evil, Format::TarGz, entries);
  ArchiveCache cache(tmp / "arc");
  EXPECT_THROW(cache.get(kUrl, [&] { return evil; }), ArchiveError);
  fs::path folder = cache.folderOf(kUrl);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(hiddenEntries(folder.parent_path()).empty());

  // A good archive at the same address installs normally afterwards.
  fs::path good = tmp / "good.tar.gz";
  // The address is the same, so the folder is too: anything the failed attempt left behind would
  // get in the way here.
  jvmtest::writeArchive(good, Format::TarGz, jvmtest::runtimeEntries("jdk-21", "21"));
  EXPECT_EQ(cache.get(kUrl, [&] { return good; }), folder);
  EXPECT_TRUE(fs::exists(folder / "jdk-21/bin/java"));
}

TEST(ArchiveCache, AnInstalledArchiveIsNotFetchedAgainAndLeftoversOfACrashAreRemoved) {
  testsupport::TempDir tmp;
  fs::path archive = tmp / "jdk.tar.gz";
  jvmtest::writeArchive(archive, Format::TarGz, jvmtest::runtimeEntries("jdk-21", "21"));
  ArchiveCache cache(tmp / "arc");
  fs::path folder = cache.folderOf(kUrl);
  // An install killed half-way left its temporary folder behind, some of it read-only.
  fs::path leftover = folder.parent_path() / ("." + folder.filename().string() + ".tmp-1-dead");
  fs::create_directories(leftover / "jdk-21/legal");
  // Without write permission on jdk-21, an ordinary user cannot delete the legal folder inside it,
  // so the cleanup has to restore the permission first.
  fs::permissions(leftover / "jdk-21", fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(cache.get(kUrl, [&] { return archive; }), folder);
  EXPECT_FALSE(fs::exists(leftover));
  // The callback throws if it is called at all, so getting the folder back proves that nothing was
  // fetched.
  EXPECT_EQ(cache.get(kUrl, []() -> fs::path { throw std::runtime_error("no network"); }), folder);
}

TEST(ArchiveCache, DefaultLocation) {
  const char* saved = std::getenv("COURSIER_ARCHIVE_CACHE");
  // The value is copied before setenv runs, because a later change to the environment may
  // invalidate the pointer from getenv.
  std::string savedValue = saved ? saved : "";
  ::setenv("COURSIER_ARCHIVE_CACHE", "/somewhere/arc", 1);
  EXPECT_EQ(ArchiveCache::defaultLocation(), fs::path("/somewhere/arc"));
  ::unsetenv("COURSIER_ARCHIVE_CACHE");
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string xdgValue = xdg ? xdg : "";
  ::setenv("XDG_CACHE_HOME", "/xdg", 1);
  EXPECT_EQ(ArchiveCache::defaultLocation(), fs::path("/xdg/coursier/arc"));
  if (xdg) ::setenv("XDG_CACHE_HOME", xdgValue.c_str(), 1); else ::unsetenv("XDG_CACHE_HOME");
  // No else branch is needed: the variable was already unset above, which is the right state if it
  // was absent at the start.
  if (saved) ::setenv("COURSIER_ARCHIVE_CACHE", savedValue.c_str(), 1);
}

}  // namespace
