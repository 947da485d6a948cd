// The failure text of a command line that does not parse, compared whole: the problem, then the expected
// signature with the version banner, the usage line and the sixteen visible options, sorted and wrapped.

#include <gtest/gtest.h>

#include <variant>

#include "zarn/internal/ZarnCliConfig.hpp"

namespace {

using zarn::internal::ZarnCliConfig;
using Tokens = std::vector<std::string>;

// The version macro must be a string literal, since it is joined with its neighbours at compile
// time. The text is compared character for character, so a changed description, a new visible
// option or another wrap width has to be repeated here. Options such as `--home` and `--bsp-watch`
// are parsed and named in a problem line but do not appear in this list.
const std::string kExpectedSignature = "Expected Signature: Zarn Build Tool, version " ZARN_TEST_VERSION R"(
Usage: zarn [options] task [task-options] [+ task ...]
  -D --define <k=v>   Define (or overwrite) a system property.
  --color <bool>      Toggle colored output; by default enabled only if the console is interactive
                      or FORCE_COLOR environment variable is set, and NO_COLOR is not set
  --help              Print this help message and exit.
  --help-advanced     Print a internal or advanced command flags not intended for common usage
  -i --interactive    Run Zarn in interactive mode, suitable for opening REPLs and taking user
                      input. Identical to --no-daemon. Must be the first argument.
  --import <str>      Additional ivy dependencies to load into zarn, e.g. plugins.
  -j --jobs <str>     The number of parallel threads. It can be an integer e.g. `5` meaning 5
                      threads, an expression e.g. `0.5C` meaning half as many threads as available
                      cores, or `C-2` meaning 2 threads less than the number of cores. `1` disables
                      parallelism and `0` (the default) uses 1 thread per core.
  --jshell            Open a JShell REPL with the classpath of the meta-level 1 build module
                      (zarn-build/). This is useful for interactively testing and debugging your
                      build logic.
  -k --keep-going     Continue build, even after build failures.
  --meta-level <int>  Select a meta-level to run the given tasks. Level 0 is the main project in
                      `build.zarn`, level 1 the first meta-build in `zarn-build/build.zarn`, etc. If
                      negative, -1 means the deepest meta-build (boostrap build), -2 the second
                      deepest meta-build, etc.
  --no-daemon         Run without a long-lived background daemon. Must be the first argument.
  --repl              Open a Scala REPL with the classpath of the meta-level 1 build module
                      (zarn-build/). Implies options `--meta-level 1` and `--no-server`.
  --ticker <bool>     Enable or disable the ticker log, which provides information on running tasks
                      and where each log line came from
  -v --version        Show zarn version information and exit.
  -w --watch          Watch and re-run the given tasks when when their inputs change.
  task <str>...       The name or a query of the tasks(s) you want to build.
)";

// A grouping failure ends with an empty line; a value that does not read ends with ten spaces.
const std::string kAfterMismatch = "\n";
// The signature already ends its last line, so this adds an empty line and then ten spaces with no
// line break after them.
const std::string kAfterInvalid = "\n          ";

// Gives back the error text and checks on the way that nothing else in the failure was filled in.
// Tokens that parse give `<parsed>`, which matches no expected text and so fails the comparison
// readably.
std::string failureText(const Tokens& args) {
  auto result = ZarnCliConfig::parse(args);
  // Null if the result holds the other alternative; otherwise it points into `result`, which must
  // stay alive until the text is copied out.
  const auto* failure = std::get_if<zarn::api::daemon::Failure>(&result);
  if (!failure) return "<parsed>";
  // The failure carries the text alone; every other field stays at its default.
  EXPECT_EQ(*failure, zarn::api::daemon::failureOf(failure->error));
  return failure->error;
}

TEST(FailureText, NamesTheProblemAndEndsWithTheExpectedSignature) {
  const std::string outside = "The path created has enough ..s that it would start outside the root directory";
  // Sixty-four steps up leave the root from a starting folder less deep than that, so the case
  // does not depend on the exact place where the test runs.
  std::string climb;
  for (int i = 0; i < 64; ++i) climb += "../";
  // `problem` may hold several lines, one for each bad value; `end` depends on the kind of
  // failure.
  struct Case {
    Tokens args;
    std::string problem;
    std::string end;
  };
  // In the first four cases the option is the last token, so nothing is left to serve as its
  // value. Joined short flags are taken apart: in `-kD`, `-k` needs no value, so only `-D` is
  // reported. `--ticker` takes `compile` as its value although it could be a task name. A bad
  // value is quoted in escaped form first, `yes\t`, and then with the raw tab in the cause.
  // `--notify-watch` is reported before `--meta-level` although it is given after it.
  const Case cases[] = {
      {{"-h"}, "Incomplete argument -h --home <path> is missing a corresponding value\n", kAfterMismatch},
      {{"-i", "--jobs"}, "Incomplete argument -j --jobs <str> is missing a corresponding value\n", kAfterMismatch},
      {{"-kD"}, "Incomplete argument -D --define <k=v> is missing a corresponding value\n", kAfterMismatch},
      {{"--bsp-watch"}, "Incomplete argument --bsp-watch <bool> is missing a corresponding value\n", kAfterMismatch},
      {{"--ticker", "compile"},
       "Invalid argument --ticker <bool> failed to parse \"compile\" due to std.invalid_argument: For input string: "
       "\"compile\"\n",
       kAfterInvalid},
      {{"--meta-level", "x"},
       "Invalid argument --meta-level <int> failed to parse \"x\" due to platform.NumberFormatError: For input string: "
       "\"x\"\n",
       kAfterInvalid},
      {{"-D", "novalue"},
       "Invalid argument -D --define <k=v> failed to parse \"novalue\" due to parameter must be in k=v format\n",
       kAfterInvalid},
      // Every value that does not read is reported, in the order of the fields.
      {{"--meta-level", "1.5", "--notify-watch", "yes\t"},
       "Invalid argument --notify-watch <bool> failed to parse \"yes\\t\" due to std.invalid_argument: For input "
       "string: \"yes\t\"\n"
       "Invalid argument --meta-level <int> failed to parse \"1.5\" due to platform.NumberFormatError: For input "
       "string: \"1.5\"\n",
       kAfterInvalid},
      {{"--home", climb + "x"},
       "Invalid argument -h --home <path> failed to parse \"" + climb + "x\" due to os.PathError.AbsolutePathOutsideRoot: " +
           outside + "\n",
       kAfterInvalid},
  };
  for (const Case& c : cases) {
    // The three parts are joined without separators, since each carries its own line breaks. The
    // first token names the case when the comparison fails.
    EXPECT_EQ(failureText(c.args), c.problem + kExpectedSignature + c.end) << c.args[0];
  }
}

}  // namespace
