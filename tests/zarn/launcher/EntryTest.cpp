// The launcher's entry decisions: process-level options, the pre-scan, the retry rule and log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "platform/Properties.hpp"
#include "zarn/launcher/ProcessOptions.hpp"
#include "zarn/launcher/RunDecisions.hpp"
#include "zarn/launcher/ZarnLauncherMain.hpp"

namespace {

using zarn::launcher::RunDecisions;
using zarn::launcher::ZarnLauncherMain;

// What is taken out needs a full form: "-Dnovalue" has no "=" and "-Xmxbig" no number, so both
// stay in the rest, in their old order. A "--" does not end the search, as "-Db=" behind it is
// still taken and sets an empty value.
TEST(ProcessOptions, TakesOutPropertiesAndJvmTuning) {
  const std::vector<std::string> args = {"-Dzarn.a=1", "compile", "-Dk=v=w", "-Xmx512m", "-XX:+UseG1GC",
                                         "-Dnovalue", "-Xss4", "-Xmxbig", "-Xfoo", "--", "-Db="};
  const auto rest = zarn::launcher::takeProcessOptions(args);
  EXPECT_EQ(rest, (std::vector<std::string>{"compile", "-Dnovalue", "-Xmxbig", "-Xfoo", "--"}));
  // The properties are process-wide and nothing here resets them, so these keys stay set for tests
  // that run later in the same process.
  EXPECT_EQ(platform::properties::get("zarn.a"), "1");
  EXPECT_EQ(platform::properties::get("k"), "v=w");  // split at the first "="
  EXPECT_EQ(platform::properties::get("b"), "");
}

// A size is whole digits with at most one unit letter in either case: "-Xmn2G" passes, while
// "-Xmx5mb" has a letter too many and "-Xmxm" no digits.
TEST(ProcessOptions, MemoryOptionForms) {
  for (const char* yes : {"-Xms1", "-Xmx512m", "-Xmn2G", "-Xss1024k", "-Xmx3T"}) {
    EXPECT_TRUE(zarn::launcher::isMemoryOption(yes)) << yes;
  }
  for (const char* no : {"-Xmx", "-Xmxm", "-Xmx5mb", "-Xab12", "-xmx1", "-Xmx1.5g"}) {
    EXPECT_FALSE(zarn::launcher::isMemoryOption(no)) << no;
  }
}

// The pre-scan may say yes too often: "-version" has one dash and an "i", so it asks for a parse
// although it is no switch.
TEST(RunDecisions, PreScanLooksForLiteralFlagsAndShortTokensWithI) {
  struct Case {
    std::vector<std::string> args;
    bool parse;
  };
  const Case cases[] = {
      {{"compile", "test"}, false},
      {{"-i"}, true},
      {{"-ki"}, true},
      {{"-version"}, true},
      {{"-k"}, false},
      {{"--import", "x"}, false},  // two dashes: only the literal list counts
      {{"--help"}, true},
      {{"compile", "--no-daemon"}, true},  // anywhere on the line
      {{"--bsp-install"}, true},
      {{"--use-file-locks"}, true},
      {{"--no-daemon=true"}, false},
      {{"--BSP"}, false},
      {{"i"}, false},
      {{"-"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RunDecisions::needsParse(c.args), c.parse) << c.args[0];
  EXPECT_EQ(RunDecisions::of({"compile"}), RunDecisions{});
}

TEST(RetryRule, RunsAgainWhileTheCodeIs101) {
  struct Case {
    std::vector<int> codes;
    int runs;
    int exit;
  };
  const Case cases[] = {
      {{0}, 1, 0},
      {{101, 0}, 2, 0},
      {{101, 101, 7}, 3, 7},
      {std::vector<int>(11, 101), 11, 101},
      {std::vector<int>(20, 101), 11, 101},  // ten retries at most
  };
  for (const auto& c : cases) {
    int runs = 0;
    // The n-th run returns the n-th code. at() throws if the rule runs more often than the case
    // has codes, so {101, 0} also proves that a 0 ends the loop.
    int code = ZarnLauncherMain::runWithRetries([&] { return c.codes.at(static_cast<std::size_t>(runs++)); });
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(code, c.exit);
  }
}

TEST(LauncherLog, LinesStartWithAUtcTimestamp) {
  const std::string line = zarn::launcher::timestampedLogLine("Read PID: 42");
  // regex_match has to cover the whole line, so a trailing newline or a fraction of a second would
  // fail here.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ Read PID: 42)"))) << line;
  // The instant of the stamp, as the C library's UTC calendar gives it: one of the two seconds read from the
  // same clock just before and just after it.
  const auto utcText = [](std::chrono::system_clock::time_point at) {
    // Rounding down first matters because to_time_t may round or truncate, as the library chooses.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text);
  };
  // The clock may pass into the next second during the call, so a single reading could fail by
  // chance.
  const auto before = std::chrono::system_clock::now();
  const std::string stamped = zarn::launcher::timestampedLogLine("x");
  const auto after = std::chrono::system_clock::now();
  EXPECT_TRUE(stamped == utcText(before) + " x" || stamped == utcText(after) + " x")
      << stamped << " is neither " << utcText(before) << " nor " << utcText(after);
}

}  // namespace
