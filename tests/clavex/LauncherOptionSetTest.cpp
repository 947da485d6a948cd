// The launcher's 36-field option set declared through the library, as the option set does it: explicit names,
// short names, hidden signatures, default functions, a path reader of its own and the fixed parse settings.

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

// Stands in for the option set's path reader: a simple reader of its own with the kind name "path".
class PathLikeRead final : public SimpleReader<std::string> {
 public:
  // This name is what the messages print between angle brackets, as in -h --home <path>.
  std::string shortName() const override { return "path"; }
  // The last token wins, as with the library's simple readers. The list must not be empty, since
  // back() on an empty vector is undefined. For example, sub becomes /home/user/sub.
  Either<std::string> readTyped(const std::vector<std::string>& tokens) const override {
    // The throw does not leave the reader: tryEither turns it into the error text
    // std.invalid_argument: empty path, which the failure test expects word for word.
    return TokensReader::tryEither([&] {
      if (tokens.back().empty()) throw std::invalid_argument("empty path");
      return "/home/user/" + tokens.back();
    });
  }
};

// One row of the option table. The name is the field's own name; decl.name, where set, replaces it
// on the command line, so ringBell is reached as --bell.
struct Field {
  const char* name;
  arg decl;
  // Null means that the row has no default function. The rows that leave it null are all flags,
  // and an absent flag reads as false without one.
  DefaultPtr defaultFn;
  ReaderPtr reader;
};

// The parser yields one std::any per row, in row order. The indexes in Field_ depend on that
// order, so a row added in the middle shifts the later ones.
ParserForClass<std::vector<std::any>> launcherParser() {
  const auto flag = FlagRead::instance();
  const auto boolean = BooleanRead::instance();
  const auto off = makeDefault([](const std::any&) { return Flag{false}; });
  // For plain booleans, which need a value when named on the command line and are true when
  // absent.
  const auto yes = makeDefault([](const std::any&) { return true; });
  // Goes with the optional, map, sequence and leftover readers. These accept an empty token list,
  // so an absent argument becomes nullopt or an empty collection without asking the default.
  const auto empty = makeDefault([](const std::any&) { return std::any(); });  // never evaluated
  // A default is already a finished value and does not pass through the path reader, which would
  // otherwise put the /home/user/ prefix in front of it a second time.
  const auto home = makeDefault([](const std::any&) { return std::string("/home/user"); });
  const auto path = std::make_shared<const PathLikeRead>();
  const auto unsupported = std::string("Unsupported, but kept for compatibility");
  // The line breaks and indentation inside the doc texts are part of the test: the help output
  // folds each such run into one space before wrapping the text again.
  const std::vector<Field> fields = {
      {"noDaemon", {.doc = "Run without a long-lived background daemon. Must be the first argument."}, off, flag},
      {"showVersion", {.name = "version", .doc = "Show zarn version information and exit.", .short_ = u'v'}, off, flag},
      {"ringBell", {.name = "bell", .doc = "Ring the bell once if the run completes successfully, twice if it fails.",
                    .short_ = u'b', .hidden = true}, off, flag},
      {"ticker", {.doc = "Enable or disable the ticker log, which provides information on running\n           tasks "
                         "and where each log line came from"}, empty, optionRead(boolean)},
      {"debugLog", {.name = "debug", .doc = "Show debug output on STDOUT", .short_ = u'd', .hidden = true}, off, flag},
      {"keepGoing", {.doc = "Continue build, even after build failures.", .short_ = u'k'}, off, flag},
      {"extraSystemProperties", {.name = "define", .doc = "Define (or overwrite) a system property.", .short_ = u'D'},
       empty, mapRead(StringRead::instance(), StringRead::instance())},
      {"threadCountRaw",
       {.name = "jobs",
        .doc = "The number of parallel threads. It can be an integer e.g. `5`\n           meaning 5 threads, an "
               "expression e.g. `0.5C` meaning\n           half as many threads as available cores, or `C-2`\n"
               "           meaning 2 threads less than the number of cores. `1` disables\n           parallelism "
               "and `0` (the default) uses 1 thread per core.",
        .short_ = u'j'},
       empty, optionRead(StringRead::instance())},
      {"imports", {.name = "import", .doc = "Additional ivy dependencies to load into zarn, e.g. plugins."}, empty,
       seqRead(StringRead::instance())},
      {"interactive", {.doc = "Run Zarn in interactive mode, suitable for opening REPLs and taking user input.\n"
                              "          Identical to --no-daemon. Must be the first argument.", .short_ = u'i'},
       off, flag},
      {"help", {.doc = "Print this help message and exit."}, nullptr, flag},
      {"helpAdvanced", {.doc = "Print a internal or advanced command flags not intended for common usage"}, nullptr,
       flag},
      {"watch", {.doc = "Watch and re-run the given tasks when when their inputs change.", .short_ = u'w'}, off, flag},
      {"watchViaFsNotify", {.name = "notify-watch", .doc = "Use filesystem based file watching instead of polling "
                                                           "based one (defaults to true).", .hidden = true},
       yes, boolean},
      {"leftoverArgs", {.name = "task", .doc = "The name or a query of the tasks(s) you want to build."}, empty,
       leftoverRead(StringRead::instance())},
      {"color", {.doc = "Toggle colored output; by default enabled only if the console is interactive\n         or "
                        "FORCE_COLOR environment variable is set, and NO_COLOR is not set"}, empty, optionRead(boolean)},
      {"metaLevel",
       {.doc = "Select a meta-level to run the given tasks. Level 0 is the main project in `build.zarn`,\n           "
               "level 1 the first meta-build in `zarn-build/build.zarn`, etc.\n           If negative, -1 means the "
               "deepest meta-build (boostrap build), -2 the second deepest meta-build, etc."},
       empty, optionRead(IntRead::instance())},
      {"allowPositional", {.doc = "Allows command args to be passed positionally without `--arg` by default",
                           .hidden = true}, off, flag},
      {"bsp", {.doc = "Enable BSP server mode.", .hidden = true}, nullptr, flag},
      {"bspInstall", {.doc = "Create zarn-bsp.json with Zarn details under .bsp/", .hidden = true}, nullptr, flag},
      {"bspWatch", {.doc = "Automatically reload the build (defaults to true).", .hidden = true}, yes, boolean},
      {"noBuildLock", {.doc = "Evaluate tasks without a lock", .hidden = true}, off, flag},
      {"noWaitForBuildLock", {.doc = "Do not wait for the lock.", .hidden = true}, off, flag},
      {"offline", {.doc = "\n        Try to work offline.\n      ", .hidden = true}, off, flag},
      {"noFilesystemChecker", {.doc = "\n        Globally disables the checks.\n      ", .hidden = true}, off, flag},
      {"useFileLocks", {.doc = "\n        Use traditional file-based locking.\n      ", .hidden = true}, off, flag},
      {"tabComplete", {.doc = "Runs Zarn in tab-completion mode", .hidden = true}, off, flag},
      {"home", {.doc = unsupported, .short_ = u'h', .hidden = true}, home, path},
      {"repl", {.doc = "Open a Scala REPL with the classpath of the meta-level 1 build module (zarn-build/).\n"
                       "        Implies options `--meta-level 1` and `--no-server`."}, off, flag},
      {"noServer", {.doc = "Deprecated, use `--no-deamon` instead", .hidden = true}, off, flag},
      {"silent", {.doc = unsupported, .short_ = u's', .hidden = true}, off, flag},
      {"disableCallgraph", {.name = "disable-callgraph", .doc = unsupported, .hidden = true}, off, flag},
      {"disablePrompt", {.doc = unsupported, .hidden = true}, off, flag},
      {"enableTicker", {.doc = unsupported, .hidden = true}, empty, optionRead(boolean)},
      {"disableTicker", {.doc = "Deprecated, use `--ticker false` instead", .hidden = true}, nullptr, flag},
      {"jshell", {.doc = "Open a JShell REPL with the classpath of the meta-level 1 build module (zarn-build/).\n"
                         "               This is useful for interactively testing and debugging your build logic."},
       off, flag},
  };
  std::vector<ArgSig> sigs;
  // The declared name, the default and the reader have to agree on the value type of the row, but
  // the erased pointers hide a mismatch from the compiler.
  for (const Field& f : fields) sigs.push_back(ArgSig::create(f.name, f.decl, f.defaultFn, f.reader));
  return rawParser(std::move(sigs));
}

// Positional use is off, so bare tokens can only end up in the leftover row. Repeats are on, so a
// single-valued option may be named twice. autoHelp is unset because the table declares its own
// help flag.
const ParseSettings kSettings{.allowPositional = false,
                              .allowRepeats = true,
                              .lineWidth = 100,
                              .showSignature = true,
                              .docsBelow = false,
                              .autoHelp = std::nullopt,
                              .customName = std::string("Zarn Build Tool, version 0.1.0"),
                              .customDescription = std::string("\nUsage: zarn [options] task [task-options] [+ task ...]\n"),
                              .sortSignatures = true,
                              .nameMapper = &Util::kebabCaseNameMapper};

// The help block that ends each failure text. Hidden rows are left out and do not widen the left
// column: --meta-level <int> has 18 characters, so the docs start at column 22 after two spaces on
// either side. Lines stay within 100: the first --ticker line has 99 characters, and adding the
// next word, and, would make 103. Rows sort by short name where there is one, so -i comes before
// --import although interactive sorts after import, and the capital D comes first. The leftover
// row stands last.
const std::string kBlock =
    "Expected Signature: Zarn Build Tool, version 0.1.0\n"
    "Usage: zarn [options] task [task-options] [+ task ...]\n"
    "  -D --define <k=v>   Define (or overwrite) a system property.\n"
    "  --color <bool>      Toggle colored output; by default enabled only if the console is interactive\n"
    "                      or FORCE_COLOR environment variable is set, and NO_COLOR is not set\n"
    "  --help              Print this help message and exit.\n"
    "  --help-advanced     Print a internal or advanced command flags not intended for common usage\n"
    "  -i --interactive    Run Zarn in interactive mode, suitable for opening REPLs and taking user\n"
    "                      input. Identical to --no-daemon. Must be the first argument.\n"
    "  --import <str>      Additional ivy dependencies to load into zarn, e.g. plugins.\n"
    "  -j --jobs <str>     The number of parallel threads. It can be an integer e.g. `5` meaning 5\n"
    "                      threads, an expression e.g. `0.5C` meaning half as many threads as available\n"
    "                      cores, or `C-2` meaning 2 threads less than the number of cores. `1` disables\n"
    "                      parallelism and `0` (the default) uses 1 thread per core.\n"
    "  --jshell            Open a JShell REPL with the classpath of the meta-level 1 build module\n"
    "                      (zarn-build/). This is useful for interactively testing and debugging your\n"
    "                      build logic.\n"
    "  -k --keep-going     Continue build, even after build failures.\n"
    "  --meta-level <int>  Select a meta-level to run the given tasks. Level 0 is the main project in\n"
    "                      `build.zarn`, level 1 the first meta-build in `zarn-build/build.zarn`, etc. If\n"
    "                      negative, -1 means the deepest meta-build (boostrap build), -2 the second\n"
    "                      deepest meta-build, etc.\n"
    "  --no-daemon         Run without a long-lived background daemon. Must be the first argument.\n"
    "  --repl              Open a Scala REPL with the classpath of the meta-level 1 build module\n"
    "                      (zarn-build/). Implies options `--meta-level 1` and `--no-server`.\n"
    "  --ticker <bool>     Enable or disable the ticker log, which provides information on running tasks\n"
    "                      and where each log line came from\n"
    "  -v --version        Show zarn version information and exit.\n"
    "  -w --watch          Watch and re-run the given tasks when when their inputs change.\n"
    "  task <str>...       The name or a query of the tasks(s) you want to build.\n";

// Zero-based positions of rows in launcherParser, checked by nothing but these tests. They must
// move together with the table: --ticker is the fourth row, hence 3, and --home the twenty-eighth,
// hence 27.
enum Field_ { kNoDaemon = 0, kTicker = 3, kDefine = 6, kJobs = 7, kInteractive = 9, kHelp = 10, kWatch = 12,
              kNotifyWatch = 13, kTask = 14, kMetaLevel = 16, kBsp = 18, kBspWatch = 20, kHome = 27 };

TEST(LauncherOptionSet, FailureTexts) {
  const auto parser = launcherParser();
  // kBlock already ends in a line break. After invalid values the text goes on with another break
  // and ten spaces, while after an incomplete argument it has just the break.
  EXPECT_EQ(leftOf(parser.constructEither({"--meta-level", "x"}, kSettings)),
            "Invalid argument --meta-level <int> failed to parse \"x\" due to platform.NumberFormatError: For input "
            "string: \"x\"\n" +
                kBlock + "\n          ");
  // -i is complete by itself, but -h needs a value and the tokens end there. A hidden option is
  // still named in full in the message, although the block below does not list it.
  EXPECT_EQ(leftOf(parser.constructEither({"-i", "-h"}, kSettings)),
            "Incomplete argument -h --home <path> is missing a corresponding value\n" + kBlock + "\n");
  // The default of true applies when --bsp-watch is absent. Naming the option without a value is
  // an error and does not fall back to it.
  EXPECT_EQ(leftOf(parser.constructEither({"--bsp-watch"}, kSettings)),
            "Incomplete argument --bsp-watch <bool> is missing a corresponding value\n" + kBlock + "\n");
  // Both bad values are reported, one line each, with the block printed once. --home= counts as a
  // value that happens to be empty, so it reaches the reader instead of being called incomplete.
  EXPECT_EQ(leftOf(parser.constructEither({"--ticker", "compile", "--home="}, kSettings)),
            "Invalid argument --ticker <bool> failed to parse \"compile\" due to std.invalid_argument: For input "
            "string: \"compile\"\n"
            "Invalid argument -h --home <path> failed to parse \"\" due to std.invalid_argument: empty path\n" +
                kBlock + "\n          ");
}

TEST(LauncherOptionSet, Outcomes) {
  const auto parser = launcherParser();
  // On a failure the test is marked with the error text and an empty list comes back, so rightOf
  // is not applied to a failed result.
  auto parse = [&](const Tokens& tokens) {
    Either<std::vector<std::any>> r = parser.constructEither(tokens, kSettings);
    EXPECT_FALSE(isLeft(r)) << leftOf(r);
    return isLeft(r) ? std::vector<std::any>() : rightOf(r);
  };
  auto on = [](const std::vector<std::any>& v, int i) { return fieldValue<Flag>(v, i).value; };
  auto task = [](const std::vector<std::any>& v) { return fieldValue<Leftover<std::string>>(v, kTask).value; };

  // With no tokens at all, the fields show their default functions or, for readers that accept no
  // tokens, their empty values.
  const auto none = parse({});
  ASSERT_EQ(none.size(), 36u);
  EXPECT_FALSE(on(none, kNoDaemon));
  EXPECT_TRUE(fieldValue<bool>(none, kNotifyWatch));
  EXPECT_TRUE(fieldValue<bool>(none, kBspWatch));
  EXPECT_EQ(fieldValue<std::string>(none, kHome), "/home/user");
  EXPECT_EQ(fieldValue<std::optional<bool>>(none, kTicker), std::nullopt);
  EXPECT_TRUE(task(none).empty());

  // compile is not an option, so it ends option parsing and everything after it belongs to the
  // task. This is why --no-daemon has no effect unless it comes earlier.
  const auto late = parse({"compile", "--no-daemon"});
  EXPECT_FALSE(on(late, kNoDaemon));
  EXPECT_EQ(task(late), (Tokens{"compile", "--no-daemon"}));
  // An unknown option is not an error here. It starts the leftovers just as a task name does, and
  // -i behind it stays plain text.
  EXPECT_EQ(task(parse({"--frobnicate", "-i"})), (Tokens{"--frobnicate", "-i"}));
  // The leftover row has the name task for the help text, but --task is not accepted as an option,
  // so both tokens are kept.
  EXPECT_EQ(task(parse({"--task", "foo"})), (Tokens{"--task", "foo"}));
  EXPECT_TRUE(on(parse({"-i", "-i"}), kInteractive));
  EXPECT_TRUE(on(parse({"--bsp", "--bsp"}), kBsp));
  // The second value replaces the first, since an optional reader takes the last token it was
  // given.
  EXPECT_EQ(fieldValue<std::optional<std::string>>(parse({"--jobs", "2", "--jobs", "4"}), kJobs), "4");
  // A value may be glued to the short name: -j4 is read as -j followed by 4.
  EXPECT_EQ(fieldValue<std::optional<std::string>>(parse({"-j4"}), kJobs), "4");
  // The long and the short name feed the same map, so both pairs are kept and neither replaces the
  // other.
  EXPECT_EQ((fieldValue<std::map<std::string, std::string>>(parse({"--define", "a=1", "-D", "b=2"}), kDefine)),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
  // Short flags can share one dash: -iw sets the same two fields as -i -w.
  const auto iw = parse({"-iw"});
  EXPECT_TRUE(on(iw, kInteractive));
  EXPECT_TRUE(on(iw, kWatch));
  // With autoHelp unset, --help is an ordinary flag: the parse succeeds and the caller finds the
  // field set.
  EXPECT_TRUE(on(parse({"--help"}), kHelp));
  EXPECT_FALSE(fieldValue<bool>(parse({"--notify-watch", "FALSE"}), kNotifyWatch));
  // Once an option waits for a value, the next token is taken as it is, so -1 is a number here and
  // not a group of short flags.
  EXPECT_EQ(fieldValue<std::optional<std::int32_t>>(parse({"--meta-level", "-1"}), kMetaLevel), -1);
  // A row without an explicit name answers to its field name as well as to the kebab-case form, so
  // --metaLevel and --meta-level reach the same field.
  EXPECT_EQ(fieldValue<std::optional<std::int32_t>>(parse({"--metaLevel", "2"}), kMetaLevel), 2);
  EXPECT_EQ(fieldValue<std::string>(parse({"--home", "sub"}), kHome), "/home/user/sub");
  // Explicit names are the only long names: --notifyWatch and --watch-via-fs-notify are not options.
  EXPECT_EQ(task(parse({"--watch-via-fs-notify", "false"})), (Tokens{"--watch-via-fs-notify", "false"}));
}

}  // namespace
