/*
 * Exercises ZarnProcessLauncher::loadZarnConfig end to end: a test writes settings files into a
 * fresh working directory, looks up a key and compares the resulting words. Lookups draw on a dot
 * file named after the key, build.zarn.yaml or the "//|" header of build.zarn, and a header lookup
 * leaves a cache entry that several tests read or overwrite by hand. Because paths are relative to
 * the working directory and values take environment variables, both are state shared by the whole
 * process. Tests that set a variable of their own therefore unset it at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempWorkingDir.hpp"
#include "support/TestSupport.hpp"
#include "zarn/api/daemon/ZarnException.hpp"
#include "zarn/constants/BuildInfo.hpp"
#include "zarn/launcher/ConfigReader.hpp"
#include "zarn/launcher/Escaping.hpp"
#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;
using zarn::launcher::ZarnProcessLauncher;
using Words = std::vector<std::string>;

class Settings : public TempWorkingDir {
 protected:
  // Goes through the regular output folder mode, the same one cacheFile() uses, so a test can
  // inspect the entry that a lookup wrote.
  Words load(const std::string& key) {
    return ZarnProcessLauncher::loadZarnConfig(zarn::constants::OutFolderMode::REGULAR, key);
  }
  // Turns plain YAML into a build file by prefixing its lines with "//| " and adding a package
  // line, so "a: 1\nb: 2" becomes "//| a: 1\n//| b: 2\npackage build\n". Calling it again in a
  // test replaces the previous header.
  void buildZarn(const std::string& header) {
    std::string content;
    std::size_t start = 0;
    // A trailing newline adds no empty header line: for "a\n" the first pass ends with start at 2,
    // the size, and the loop stops.
    while (start < header.size()) {
      std::size_t end = header.find('\n', start);
      // The last line may lack a newline; taking the size as its end then puts start one past the
      // size, which also ends the loop.
      if (end == std::string::npos) end = header.size();
      content += "//| " + header.substr(start, end - start) + "\n";
      start = end + 1;
    }
    writeFile(dir() / "build.zarn", content + "package build\n");
  }
};

TEST_F(Settings, TheDotFileWinsOverTheHeader) {
  buildZarn("zarn-jvm-version: 17");
  // The comment and the blank line yield no words, leaving 21 as the single one.
  writeFile(dir() / ".zarn-jvm-version", "# the runtime\n\n21\n");
  EXPECT_EQ(load("zarn-jvm-version"), Words{"21"});
  // The dot file answered the lookup, so no header words were cached.
  EXPECT_FALSE(std::filesystem::exists(cacheFile("zarn-jvm-version")));
}

TEST_F(Settings, OnlyTheFirstBuildFileIsRead) {
  buildZarn("zarn-opts: [--from-build-zarn]\nzarn-jvm-version: 17");
  writeFile(dir() / "build.zarn.yaml", "zarn-opts: [--from-yaml]\n");
  EXPECT_EQ(load("zarn-opts"), Words{"--from-yaml"});
  // The YAML file lacks this key, yet the 17 in build.zarn is not used as a fallback: files are
  // chosen whole, not merged key by key.
  EXPECT_EQ(load("zarn-jvm-version"), Words{});
  std::filesystem::remove(dir() / "build.zarn.yaml");
  // With the YAML file gone the header counts again, which shows that the empty result above came
  // from file choice and was not remembered.
  EXPECT_EQ(load("zarn-jvm-version"), Words{"17"});
}

TEST_F(Settings, NothingGivenIsNoWords) { EXPECT_EQ(load("zarn-opts"), Words{}); }

TEST_F(Settings, ASettingsFileThatCannotBeLookedAtIsAnErrorNotAnAbsentFile) {
  buildZarn("zarn-opts: [--from-build-zarn]");
  for (const char* name : {".zarn-opts", "build.zarn.yaml", "build.zarn"}) {
    // A link to itself: looking at it fails with "Too many levels of symbolic links".
    fs::path file = dir() / name;
    // The real build.zarn has to step aside while a link takes its name, and comes back afterwards
    // for the final lookup. The other two names have no file to keep.
    fs::path kept = dir() / "kept";
    if (fs::exists(file)) fs::rename(file, kept);
    // A relative link target is resolved from the link's own folder, so a target equal to the
    // link's name points back at itself.
    fs::create_symlink(name, file);
    EXPECT_EQ(testsupport::errorOf([&] { load("zarn-opts"); }),
              file.string() + ": Too many levels of symbolic links") << name;
    fs::remove(file);
    if (fs::exists(kept)) fs::rename(kept, file);
  }
  EXPECT_EQ(load("zarn-opts"), Words{"--from-build-zarn"});
}

TEST_F(Settings, HeaderValuesBecomeWords) {
  // Building a std::string from a null pointer is undefined, so HOME must exist before it is read;
  // an existing value is left alone.
  if (!std::getenv("HOME")) ::setenv("HOME", "/home/zarn-test", 1);
  const std::string home = std::getenv("HOME");
  buildZarn(
      "zarn-jvm-version: 21\n"
      "zarn-jvm-index-version: 17.0\n"
      "zarn-opts: [--foo, --bar]\n"
      "zarn-jvm-opts: !append ['-Dhome=${HOME}/x', -Dv=$ZARN_VERSION, -Dw=$WORKSPACE]\n"
      "flag: true\n"
      "big: 1e7\n"
      "map: {a: 1}");
  EXPECT_EQ(load("zarn-jvm-version"), Words{"21"});
  // The version keeps its text, "17.0", whereas 1e7 below is rendered as a number, "1.0E7".
  EXPECT_EQ(load("zarn-jvm-index-version"), Words{"17.0"});
  EXPECT_EQ(load("zarn-opts"), (Words{"--foo", "--bar"}));
  // The working folder is reported with symbolic links resolved, so the expected path needs
  // canonical() in case the temporary folder is reached through a link.
  EXPECT_EQ(load("zarn-jvm-opts"), (Words{"-Dhome=" + home + "/x", "-Dv=" + zarn::constants::BuildInfo::zarnVersion(),
                                          "-Dw=" + std::filesystem::canonical(dir()).string()}));
  EXPECT_EQ(load("flag"), Words{"true"});
  EXPECT_EQ(load("big"), Words{"1.0E7"});
  // A mapping collapses into one word, written with "=" between key and value.
  EXPECT_EQ(load("map"), Words{"{a=1}"});
  EXPECT_EQ(load("absent"), Words{});
}

TEST_F(Settings, SingleValuesAndListElementsAreInterpolated) {
  ::setenv("ZARN_SETTINGS_TEST_JV", "system", 1);
  buildZarn(
      "zarn-jvm-version: ${ZARN_SETTINGS_TEST_JV}\n"
      "zarn-jvm-index-version: v$ZARN_SETTINGS_TEST_JV$$\n"
      "zarn-opts: [a-$ZARN_SETTINGS_TEST_JV, b]\n"
      "map: {k: $ZARN_SETTINGS_TEST_JV}");
  EXPECT_EQ(load("zarn-jvm-version"), Words{"system"});
  // In "v$ZARN_SETTINGS_TEST_JV$$" the name ends at the next "$", and "$$" stands for one literal
  // dollar sign, giving "vsystem$".
  EXPECT_EQ(load("zarn-jvm-index-version"), Words{"vsystem$"});
  EXPECT_EQ(load("zarn-opts"), (Words{"a-system", "b"}));
  EXPECT_EQ(load("map"), Words{"{k=system}"});
  ::unsetenv("ZARN_SETTINGS_TEST_JV");
}

TEST_F(Settings, AHeaderThatIsNoMappingGivesNoWords) {
  // A scalar, a list and a YAML null: none can hold a key, so the lookup finds nothing instead of
  // failing.
  for (const std::string header : {"just a value", "[zarn-opts, x]", "~"}) {
    buildZarn(header);
    EXPECT_EQ(load("zarn-opts"), Words{}) << header;
  }
}

TEST_F(Settings, BadValuesFail) {
  // In order: a null value, a number in the list, a nested list, a null element and a mapping as
  // an element. A key that is present but null is an error, unlike an absent key.
  const std::vector<std::string> headers = {"zarn-opts:", "zarn-opts: [--a, 1]", "zarn-opts: [--a, [b]]",
                                            "zarn-opts:\n  - --a\n  -\n", "zarn-opts: [--a, {b: c}]"};
  for (const auto& header : headers) {
    buildZarn(header);
    EXPECT_THROW(load("zarn-opts"), zarn::api::daemon::ZarnException) << header;
  }
  // The !append tag is accepted on a list, as in HeaderValuesBecomeWords, but not on a single
  // value.
  buildZarn("zarn-opts: !append --foo");
  EXPECT_THROW(load("zarn-opts"), zarn::launcher::YamlError);
  buildZarn("zarn-opts: x\n x: y\n");
  EXPECT_THROW(load("zarn-opts"), std::exception);
}

TEST_F(Settings, ANulCharacterInAHeaderWordIsAnError) {
  const std::string where = "Invalid value of zarn-opts in the build header of build.zarn: ";
  // The doubled backslashes keep the escapes as text in the file, so the NUL first appears when
  // YAML decodes the quoted string. List element, single value and mapping key are covered.
  for (const std::string header : {"zarn-opts: [a, \"b\\0c\"]", "zarn-opts: \"\\x00\"", "zarn-opts: {\"\\0\": x}"}) {
    buildZarn(header);
    EXPECT_EQ(testsupport::errorOf([&] { load("zarn-opts"); }),
              where + "a word holds a NUL character, which no argument can carry")
        << header;
  }
}

TEST_F(Settings, AMissingVariableIsNamedWithItsSettingAndFile) {
  struct Case {
    std::string file;
    std::string content;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"build.zarn", "//| zarn-opts: [a, $NO_SUCH_ZARN_VARIABLE]\n", "zarn-opts"},
      {"build.zarn", "//| zarn-jvm-version: ${NO_SUCH_ZARN_VARIABLE}\n", "zarn-jvm-version"},
      {"build.zarn.yaml", "zarn-jvm-opts: [-Dx=$NO_SUCH_ZARN_VARIABLE]\n", "zarn-jvm-opts"},
      {".zarn-opts", "--a\n$NO_SUCH_ZARN_VARIABLE\n", "zarn-opts"},
  };
  for (const auto& c : cases) {
    // Files left from the previous case could take precedence over the one under test, so the
    // folder is emptied of them first.
    for (const char* name : {"build.zarn", "build.zarn.yaml", ".zarn-opts"}) fs::remove(dir() / name);
    writeFile(dir() / c.file, c.content);
    try {
      load(c.key);
      // Reached when no exception was thrown; without it a lookup that succeeds would pass
      // unnoticed.
      ADD_FAILURE() << c.content;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot interpolate missing env var 'NO_SUCH_ZARN_VARIABLE' in the setting " +
                                           c.key + " of " + c.file);
    }
  }
}

TEST_F(Settings, HeaderErrorsAreZarnExceptions) {
  writeFile(dir() / "build.zarn", "//|zarn-opts: x\n");
  try {
    load("zarn-opts");
    FAIL();
  } catch (const zarn::api::daemon::ZarnException& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("[error] build.zarn:1:1\n//|zarn-opts: x\n^\n"));
  }
}

TEST_F(Settings, CachedHeaderWordsTakeTheVariablesOfEachLookup) {
  ::setenv("ZARN_SETTINGS_TEST_VALUE", "first", 1);
  buildZarn("zarn-opts: [--v=$ZARN_SETTINGS_TEST_VALUE]");
  EXPECT_EQ(load("zarn-opts"), Words{"--v=first"});
  // The entry holds the words as written, never a variable's value.
  EXPECT_THAT(readFile(cacheFile("zarn-opts")), ::testing::EndsWith("\n\"--v=$ZARN_SETTINGS_TEST_VALUE\""));

  ::setenv("ZARN_SETTINGS_TEST_VALUE", "second", 1);
  EXPECT_EQ(load("zarn-opts"), Words{"--v=second"});
  ::unsetenv("ZARN_SETTINGS_TEST_VALUE");
  // The second run checks that a failed lookup leaves nothing behind that would let the next one
  // succeed while the variable is still unset.
  for (int run = 0; run < 2; ++run) EXPECT_THROW(load("zarn-opts"), std::invalid_argument) << run;
  ::setenv("ZARN_SETTINGS_TEST_VALUE", "third", 1);
  EXPECT_EQ(load("zarn-opts"), Words{"--v=third"});

  // A dot file is read anew on every call.
  writeFile(dir() / ".zarn-opts", "--d=$ZARN_SETTINGS_TEST_VALUE\n");
  EXPECT_EQ(load("zarn-opts"), Words{"--d=third"});
  ::setenv("ZARN_SETTINGS_TEST_VALUE", "fourth", 1);
  EXPECT_EQ(load("zarn-opts"), Words{"--d=fourth"});
  ::unsetenv("ZARN_SETTINGS_TEST_VALUE");
}

TEST_F(Settings, TheWorkingFolderOfACachedHeaderIsThatOfTheLookup) {
  buildZarn("zarn-opts: [$PWD, $WORKSPACE]");
  const fs::path first = fs::canonical(dir());
  EXPECT_EQ(load("zarn-opts"), (Words{first.string(), first.string()}));
  // The project moves, its output folder with it.
  testsupport::TempDir elsewhere;
  // The target must be a name that does not exist yet inside the second temporary folder, so that
  // the rename creates it.
  const fs::path moved = fs::canonical(elsewhere.path()) / "moved";
  fs::rename(dir(), moved);
  fs::current_path(moved);
  EXPECT_EQ(load("zarn-opts"), (Words{moved.string(), moved.string()}));
  // Puts the project back where dir() says it is, since the fixture keeps using that path.
  fs::rename(moved, dir());
  fs::current_path(dir());
}

TEST_F(Settings, AnEntryOfInterpolatedWordsForTheSameHeaderIsNotReused) {
  ::setenv("ZARN_SETTINGS_TEST_VALUE", "now", 1);
  const std::string header = "zarn-opts: [--v=$ZARN_SETTINGS_TEST_VALUE]";
  buildZarn(header);
  // An entry keyed by the header text alone, holding the words as interpolated long ago.
  writeFile(cacheFile("zarn-opts"), zarn::launcher::Escaping::literalize(header, true) + "\n\"--v=then\"");
  EXPECT_EQ(load("zarn-opts"), Words{"--v=now"});
  ::unsetenv("ZARN_SETTINGS_TEST_VALUE");
}

TEST_F(Settings, AnEntryWrittenByAnotherLauncherVersionIsNotReused) {
  buildZarn("zarn-opts: [--foo]");
  EXPECT_EQ(load("zarn-opts"), Words{"--foo"});
  std::string entry = readFile(cacheFile("zarn-opts"));
  const std::string version = zarn::constants::BuildInfo::zarnVersion();
  const std::size_t at = entry.find(version);
  // If the version were missing, find() would give npos, the largest value, and the assertion
  // would stop the test before replace() could throw.
  ASSERT_LT(at, entry.find('\n'));  // the key line names the version
  entry.replace(at, version.size(), version + "-other");
  // The words differ from the header's, so reusing this entry would show up as "--other-version".
  writeFile(cacheFile("zarn-opts"), entry.substr(0, entry.find('\n')) + "\n\"--other-version\"");
  EXPECT_EQ(load("zarn-opts"), Words{"--foo"});
}

TEST_F(Settings, AWarmLookupDoesNotParseTheHeaderAgain) {
  buildZarn("zarn-opts: [--foo]");
  EXPECT_EQ(load("zarn-opts"), Words{"--foo"});
  // An entry of the same key with other words proves that the entry is what is read.
  const std::string entry = readFile(cacheFile("zarn-opts"));
  // Keeping the first line, the key, makes the entry match the unchanged header; the words after
  // it are what the lookup returns.
  writeFile(cacheFile("zarn-opts"), entry.substr(0, entry.find('\n')) + "\n\"--cached\"");
  EXPECT_EQ(load("zarn-opts"), Words{"--cached"});
}

TEST_F(Settings, WithinARunEachFileIsReadOnce) {
  buildZarn("zarn-opts: [--first]\nzarn-jvm-version: 17");
  {
    // Reads are remembered for as long as this object lives, hence the inner block that ends the
    // run.
    const ZarnProcessLauncher::SettingsReadOnce run;
    EXPECT_EQ(load("zarn-opts"), Words{"--first"});
    // Files edited while a run goes on are not seen by it: it keeps the header it read, and a setting the
    // words it found.
    buildZarn("zarn-opts: [--second]\nzarn-jvm-version: 21");
    writeFile(dir() / ".zarn-opts", "--dot\n");
    EXPECT_EQ(load("zarn-opts"), Words{"--first"});
    // This key was not looked up before the edit, so 17 can come only from the remembered header,
    // not from remembered words.
    EXPECT_EQ(load("zarn-jvm-version"), Words{"17"});
  }
  // The next run reads them again.
  EXPECT_EQ(load("zarn-opts"), Words{"--dot"});
  EXPECT_EQ(load("zarn-jvm-version"), Words{"21"});
}

TEST_F(Settings, AStructureErrorInTheHeaderEndsTheProcess) {
  // The list is never closed, so the header as a whole cannot be parsed.
  buildZarn("zarn-jvm-version: 21\nzarn-opts: [--foo, --bar");
  // EXPECT_EXIT runs the lookup in a child process, so the exit with status 1 does not end the
  // test program; the message is matched against the child's stderr.
  EXPECT_EXIT(load("zarn-opts"), ::testing::ExitedWithCode(1),
              ::testing::StartsWith("Failed de-serializing build header in build.zarn: "));
}

}  // namespace
