// The three run decisions as the launcher takes them from the parsed command line, in every form that
// reaches the parser; a command line that fails to parse decides nothing.

#include <gtest/gtest.h>

#include "zarn/launcher/RunDecisions.hpp"

namespace {

using zarn::launcher::RunDecisions;

constexpr RunDecisions kDaemon{};
constexpr RunDecisions kForeground{.noDaemon = true};
constexpr RunDecisions kBsp{.bsp = true, .noDaemon = true};
constexpr RunDecisions kFileLocks{.useFileLocks = true};

TEST(ParsedDecisions, FromEveryFormOfTheOptions) {
  struct Case {
    std::vector<std::string> args;
    RunDecisions expected;
  };
  const Case cases[] = {
      {{"-i"}, kForeground},
      {{"-ki", "compile"}, kForeground},
      {{"-ik"}, kForeground},
      {{"-i", "-i"}, kForeground},
      {{"--interactive"}, kForeground},
      {{"--no-daemon", "compile"}, kForeground},
      {{"--no-server"}, kForeground},
      {{"--jshell"}, kForeground},
      {{"--repl"}, kForeground},
      {{"--bsp"}, kBsp},
      {{"--bsp", "--bsp"}, kBsp},
      {{"--bsp-install"}, kBsp},  // BSP mode runs in the foreground although it is not among the counted switches
      {{"-iw", "--bsp"}, kBsp},
      {{"--jobs=4", "--bsp"}, kBsp},
      {{"-D", "k=v", "-j", "2", "--bsp"}, kBsp},
      {{"-Dk=v", "-j4", "--bsp"}, kBsp},
      {{"--use-file-locks"}, kFileLocks},
      {{"--use-file-locks", "--use-file-locks", "compile"}, kFileLocks},
      {{"-k", "--useFileLocks", "--noDaemon", "--help"}, {.noDaemon = true, .useFileLocks = true}},
      {{"--help"}, kDaemon},
      // The field-name forms are options too, but they alone do not make the launcher parse.
      {{"--noDaemon"}, kDaemon},
      {{"--useFileLocks"}, kDaemon},
      {{"--noDaemon", "-k", "-i"}, kForeground},
      // From the first token that cannot be an option on, everything is a task word.
      {{"compile", "--no-daemon"}, kDaemon},
      {{"--", "--bsp"}, kDaemon},
      {{"-", "-i"}, kDaemon},
      {{"--frobnicate", "--bsp"}, kDaemon},
      {{"--bsp=true", "-i"}, kDaemon},  // a switch with a value stops the grouping
      {{"-i", "--no-daemon=true", "--bsp"}, kForeground},
      {{"-ix", "--bsp"}, kDaemon},     // a cluster with an unknown letter sets none of its switches
      {{"-version", "--bsp"}, kDaemon},
      {{"-j", "--bsp"}, kDaemon},      // --bsp is the value of -j
      {{"-h", "--bsp"}, kDaemon},      // ... and of the home option
      // A failed parse decides nothing, even for switches it had already seen.
      {{"--bsp", "-h"}, kDaemon},
      {{"--bsp", "--jobs"}, kDaemon},
      {{"--use-file-locks", "--meta-level", "x"}, kDaemon},
      {{"-i", "--ticker", "compile"}, kDaemon},
      {{"--no-daemon", "-D", "novalue"}, kDaemon},
  };
  for (const Case& c : cases) {
    const RunDecisions d = RunDecisions::of(c.args);
    std::string line;
    for (const auto& a : c.args) line += "[" + a + "]";
    EXPECT_EQ(d, c.expected) << line << ": bsp " << d.bsp << ", foreground " << d.noDaemon << ", file locks "
                             << d.useFileLocks;
  }
}

TEST(ParsedDecisions, AreNoneForAFailedParse) {
  EXPECT_EQ(zarn::launcher::parsedDecisions({"-h"}), std::nullopt);
  EXPECT_EQ(zarn::launcher::parsedDecisions({"--bsp-install"}), kBsp);
  EXPECT_EQ(zarn::launcher::parsedDecisions({"--noDaemon"}), kForeground);  // parsed, the field-name form counts
}

}  // namespace
