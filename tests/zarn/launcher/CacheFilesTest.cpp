#include <gtest/gtest.h>

#include <iostream>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempWorkingDir.hpp"
#include "platform/Errors.hpp"
#include "platform/Process.hpp"
#include "support/ChildModes.hpp"
#include "support/TestSupport.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace {

using testsupport::readFile;
using testsupport::writeFile;
using zarn::launcher::ZarnProcessLauncher;
using Words = std::vector<std::string>;

// The lookups and the output folder blocked in the failure test have to use the same mode, or that
// test would block a folder the lookup never needs.
constexpr auto kRegular = zarn::constants::OutFolderMode::REGULAR;

class CacheFiles : public TempWorkingDir {
 protected:
  // A lookup whose compute step counts its calls and gives the value.
  Words lookup(const std::string& key, const Words& value, bool valid = true) {
    // The count goes up only when the compute step runs, so an unchanged count means that the
    // value came from the file. `valid` is the answer given for a stored value.
    return ZarnProcessLauncher::cachedComputedValue0(
        kRegular, "entry", key,
        [&] {
          ++computed;
          return value;
        },
        [&](const Words&) { return valid; });
  }
  // GoogleTest builds a new fixture for each test, so the count starts at zero every time; within
  // a test it adds up over the lookups.
  int computed = 0;
};

TEST_F(CacheFiles, WritesTheEntryAndReusesItWhileTheKeyMatches) {
  const Words value = {"/jars/a b.jar", "caf\xC3\xA9", "tab\there"};
  EXPECT_EQ(lookup("0.1.0", value), value);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(readFile(cacheFile("entry")),
            "\"0.1.0\"\n\"/jars/a b.jar\"\n\"caf\\u00e9\"\n\"tab\\there\"");
  // The compute step offers another value here, so getting the first one back proves that the file
  // was used.
  EXPECT_EQ(lookup("0.1.0", {"other"}), value);
  EXPECT_EQ(computed, 1);
  // A new key recomputes and rewrites.
  EXPECT_EQ(lookup("0.2.0", {"new"}), Words{"new"});
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(readFile(cacheFile("entry")), "\"0.2.0\"\n\"new\"");
}

// The line feed after the key is written even when no word follows, whereas after a last word
// there is none.
TEST_F(CacheFiles, AnEmptyValueIsTheKeyLineAndOneLineFeed) {
  EXPECT_EQ(lookup("k", {}), Words{});
  EXPECT_EQ(readFile(cacheFile("entry")), "\"k\"\n");
  // An empty stored value is still a hit and must not be mistaken for a missing entry.
  EXPECT_EQ(lookup("k", {"unused"}), Words{});
  EXPECT_EQ(computed, 1);
}

TEST_F(CacheFiles, ARefusedValueIsRecomputedAndTheComputedOneIsNotTested) {
  lookup("k", {"old"});
  // The validity test refuses everything here, yet the fresh value is returned and stored: only a
  // value read from the file is put to it.
  EXPECT_EQ(lookup("k", {"fresh"}, false), Words{"fresh"});
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(readFile(cacheFile("entry")), "\"k\"\n\"fresh\"");
}

TEST_F(CacheFiles, UnusableFilesCountAsMismatches) {
  const std::vector<std::string> contents = {
      "",
      "\n\n\n",
      "\"k\"\r\n\"v\"\r\n",  // carriage returns: the key line does not match
      "\"K\"\n\"v\"",        // the key is compared case-sensitively
      "k\n\"v\"",            // an unquoted key
  };
  for (const auto& content : contents) {
    writeFile(cacheFile("entry"), content);
    // Reset for each content, so that the count of 1 below belongs to this lookup alone.
    computed = 0;
    EXPECT_EQ(lookup("k", {"v2"}), Words{"v2"}) << content;
    EXPECT_EQ(computed, 1) << content;
    EXPECT_EQ(readFile(cacheFile("entry")), "\"k\"\n\"v2\"") << content;
  }
}

// The three line feeds at the end add no empty words. A blank line between two words is different
// and fails, as the next test shows.
TEST_F(CacheFiles, TrailingLineFeedsAreIgnored) {
  writeFile(cacheFile("entry"), "\"k\"\n\"a\"\n\"b\"\n\n\n");
  EXPECT_EQ(lookup("k", {"x"}), (Words{"a", "b"}));
  EXPECT_EQ(computed, 0);
}

// Once the key matches, a word that cannot be decoded is an error and not a miss: the compute step
// does not run and the file keeps its content.
TEST_F(CacheFiles, ACorruptValueLineFailsAndLeavesTheFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\"k\"\nnot quoted", "Invalid input: not a properly quoted literalized string"},
      {"\"k\"\n\"a\"\n\n\"b\"", "Invalid input: not a properly quoted literalized string"},
      {"\"k\"\n\"bad \\q\"", "Unknown escape sequence: \\q"},
  };
  for (const auto& [content, message] : cases) {
    writeFile(cacheFile("entry"), content);
    try {
      lookup("k", {"v"});
      ADD_FAILURE() << "no failure for " << content;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(readFile(cacheFile("entry")), content);
  }
  EXPECT_EQ(computed, 0);
}

// The exception arrives with its own type, unlike the input and output failures below, which are
// wrapped.
TEST_F(CacheFiles, FailuresOfTheComputeStepPropagateAndWriteNothing) {
  EXPECT_THROW(ZarnProcessLauncher::cachedComputedValue0(
                   kRegular, "entry", "k", []() -> Words { throw std::out_of_range("resolution failed"); },
                   [](const Words&) { return true; }),
               std::out_of_range);
  EXPECT_FALSE(std::filesystem::exists(cacheFile("entry")));
}

TEST_F(CacheFiles, InputOutputFailuresAreWrapped) {
  // The output folder is a file, so the cache folder cannot be created.
  writeFile(dir() / zarn::constants::OutFiles::outFor(kRegular), "not a folder");
  try {
    lookup("k", {"v"});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    // typeid gives the dynamic type, here the one libstdc++ creates when std::throw_with_nested is
    // given a plain runtime_error. The check therefore holds only with that standard library.
    EXPECT_EQ(typeid(e), typeid(std::_Nested_exception<std::runtime_error>));
    // The cause can be examined only by rethrowing it. One of another type than IOError would
    // leave this test as an uncaught exception and fail it.
    const std::exception_ptr cause = platform::nestedCause(e);
    ASSERT_TRUE(cause);
    try {
      std::rethrow_exception(cause);
    } catch (const platform::IOError& io) {
      EXPECT_EQ(std::string(e.what()), platform::describe(io));
    }
  }
}

TEST_F(CacheFiles, AnEntryThatCannotBeReadIsAnErrorNotAMiss) {
  std::filesystem::create_directories(cacheFile("entry").parent_path());
  std::filesystem::create_symlink("entry", cacheFile("entry"));  // reading it fails: a loop of links
  EXPECT_EQ(testsupport::errorOf([&] { lookup("k", {"v"}); }),
            "platform.IOError: ./" + (std::filesystem::path(zarn::constants::OutFiles::outFor(kRegular)) /
                                      "zarn-launcher" / "entry").string() +
                ": Too many levels of symbolic links");
  EXPECT_EQ(computed, 0);
}

// Two launchers that keep rewriting the same entry: every read sees a whole file, never a torn one.
// The writers are fresh processes running this program's child mode RewriteTheSharedEntry.
Words sharedValue() {
  // Each process builds the same 16 words of 1003 bytes for itself, so nothing has to be passed to
  // the writers.
  Words value;
  for (int i = 0; i < 16; ++i) value.push_back(std::string(1000, static_cast<char>('a' + i)) + "\xC3\xA9\n");
  return value;
}

ZARN_TEST_CHILD_MODE(RewriteTheSharedEntry) {
  const Words value = sharedValue();
  int faults = 0;
  for (int round = 0; round < 200; ++round) {
    // The validity test runs before the compute step and sets this flag. If the compute step finds
    // it unset, no stored value was offered in this round, which is allowed only in round 0,
    // before this process has written the entry.
    bool seen = false;
    ZarnProcessLauncher::cachedComputedValue0(
        kRegular, "shared", "same-key",
        [&] {
          // From the second round on the entry exists for good: a lookup that found no whole entry saw a
          // file being written.
          if (!seen && round > 0) ++faults, std::cerr << "an empty or torn file in round " << round << "\n";
          return value;
        },
        [&](const Words& candidate) {
          seen = true;
          if (candidate != value) ++faults, std::cerr << "a torn file in round " << round << "\n";
          return false;  // rewrite every time
        });
  }
  // The exit status is how the faults reach the parent, which expects 0 from waitFor.
  return faults == 0 ? 0 : 1;
}

TEST_F(CacheFiles, ConcurrentWritersNeverLeaveATornFile) {
  std::vector<platform::Process> writers;
  for (int i = 0; i < 2; ++i) {
    platform::ProcessSpec spec;
    spec.argv = testsupport::childModeCommand("RewriteTheSharedEntry");
    // Both writers run in the test's folder, so that they meet at the entry the test reads
    // afterwards.
    spec.workingDirectory = dir().string();
    spec.out = platform::Redirect::discard();
    // The fault messages go to standard error, which is passed through so that they show up in the
    // test's output.
    spec.err = platform::Redirect::inherit();
    writers.push_back(platform::Process::start(spec));
  }
  // Waiting starts only after both writers have been started; waiting inside the loop above would
  // run them one after the other.
  for (auto& writer : writers) EXPECT_EQ(writer.waitFor(), 0) << "a writer failed";
  // The compute step would give an empty value, so the shared value can only come from the file
  // the writers left.
  EXPECT_EQ(ZarnProcessLauncher::cachedComputedValue0(
                kRegular, "shared", "same-key", [] { return Words{}; }, [](const Words&) { return true; }),
            sharedValue());
  // Nothing but the entry is left in the folder.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(cacheFile("shared").parent_path())) ++files, (void)e;
  EXPECT_EQ(files, 1);
}

}  // namespace
