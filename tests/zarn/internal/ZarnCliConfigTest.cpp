// The command-line option set: what each option sets, the edge cases of grouping as the option set meets
// them, the record operations and the foreground count.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <variant>

#include "os/Directories.hpp"
#include "zarn/api/BuildCtx.hpp"
#include "zarn/internal/ZarnCliConfig.hpp"

namespace {

using clavex::Flag;
using zarn::internal::ZarnCliConfig;
using Tokens = std::vector<std::string>;

const Flag on{true};

// Every switch off, every optional value, map, list and the task words empty; the two plain booleans on and
// the home directory the user's.
ZarnCliConfig absentOptions() {
  // A value-initialised Flag is the off state, the counterpart of `on`.
  const Flag off{};
  // The values are matched to fields by position alone: ten in each of the first three rows and
  // six in the last, 36 in all. A new field needs its value at the same place here, and neighbours
  // of one type can be swapped without the compiler noticing. In the first row the bare braces
  // stand for ticker, extraSystemProperties, threadCountRaw and imports.
  return ZarnCliConfig{off,  off, off, {},  off, off, {},  {},         {},  off,   // noDaemon .. interactive
                       off,  off, off, true, {}, {},  {},  off,        off, off,   // help .. bspInstall
                       true, off, off, off, off, off, off, os::home(), off, off,   // bspWatch .. noServer
                       off,  off, off, {},  off, off};                             // silent .. jshell
}

// Unwraps a parse that is expected to succeed. A failure is recorded without stopping the test,
// and the absent options are returned so that a loop over cases can go on to the next one; the
// test counts as failed even if the caller then happens to expect absent options.
ZarnCliConfig parsed(const Tokens& args) {
  auto result = ZarnCliConfig::parse(args);
  // The pointer looks into `result`, so it may be used only while that variable is alive and not
  // moved from.
  if (const auto* failure = std::get_if<zarn::api::daemon::Failure>(&result)) {
    ADD_FAILURE() << "parse failed:\n" << failure->error;
    return absentOptions();
  }
  // Alternative 0 of the result is the Success case. Moving the variant lets the record be moved
  // out instead of copied.
  return std::get<0>(std::move(result)).value;
}

// Brackets mark where each token ends, so that {"-j", "4"} reads [-j][4] and {"-j4"} reads [-j4]
// in a failure message. No tokens give an empty string.
std::string joined(const Tokens& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// The first check covers the whole record, but only against the helper above. The checks after it
// state the values that are not simply off or empty, so that a mistake in the helper does not hide
// one in the parser.
TEST(ZarnCliConfig, NoArgumentsGiveTheAbsentValues) {
  const ZarnCliConfig c = parsed({});
  EXPECT_EQ(c, absentOptions());
  EXPECT_TRUE(c.watchViaFsNotify);
  EXPECT_TRUE(c.bspWatch);
  EXPECT_EQ(c.home, os::home());
  EXPECT_EQ(ZarnCliConfig::noDaemonEnabled(c), 0);
}

// Each case gives the tokens and the one change they should make to the absent options. Whole
// records are compared, so an option that also touches a second field fails just like one that
// sets the wrong field.
TEST(ZarnCliConfig, EachOptionSetsItsOwnField) {
  struct Case {
    Tokens args;
    std::function<void(ZarnCliConfig&)> set;
  };
  using C = ZarnCliConfig;
  // Gives the expected value of a relative path option by the rule that it is read against the
  // workspace root: "sub" becomes <root>/sub. The root is asked for at run time, so the case holds
  // wherever the tests are started.
  const auto under = [](const std::string& rel) { return os::Path::apply(rel, zarn::api::BuildCtx::workspaceRoot()); };
  // Some options take the field's own name as well as the dashed one, such as --keepGoing and
  // --metaLevel, while --showVersion, --watchViaFsNotify and --disableCallgraph are left as task
  // words. A definition is split at its first equals sign, so k=v=w gives the key k and the value
  // v=w. For a repeated option the last value wins, except that imports add up and definitions are
  // merged by key: a=1, b=2, a=3 ends as a=3, b=2.
  const Case cases[] = {
      {{"--no-daemon"}, [](C& c) { c.noDaemon = on; }},
      {{"--noDaemon"}, [](C& c) { c.noDaemon = on; }},
      {{"-v"}, [](C& c) { c.showVersion = on; }},
      {{"--version"}, [](C& c) { c.showVersion = on; }},
      {{"--showVersion"}, [](C& c) { c.leftoverArgs.value = {"--showVersion"}; }},  // explicit name only
      {{"-b"}, [](C& c) { c.ringBell = on; }},
      {{"--bell"}, [](C& c) { c.ringBell = on; }},
      {{"--ticker", "false"}, [](C& c) { c.ticker = false; }},
      {{"--ticker=TRUE"}, [](C& c) { c.ticker = true; }},
      {{"-d"}, [](C& c) { c.debugLog = on; }},
      {{"--debug"}, [](C& c) { c.debugLog = on; }},
      {{"-k"}, [](C& c) { c.keepGoing = on; }},
      {{"--keepGoing"}, [](C& c) { c.keepGoing = on; }},
      {{"-D", "a=1"}, [](C& c) { c.extraSystemProperties = {{"a", "1"}}; }},
      {{"-Dk=v=w"}, [](C& c) { c.extraSystemProperties = {{"k", "v=w"}}; }},
      {{"--define", "a=1", "--define", "b=2", "--define", "a=3"},
       [](C& c) { c.extraSystemProperties = {{"a", "3"}, {"b", "2"}}; }},
      {{"--define=a=b=c"}, [](C& c) { c.extraSystemProperties = {{"a", "b=c"}}; }},
      {{"-j4"}, [](C& c) { c.threadCountRaw = "4"; }},
      {{"--jobs", "2", "--jobs", "4"}, [](C& c) { c.threadCountRaw = "4"; }},
      {{"-j", "--bsp"}, [](C& c) { c.threadCountRaw = "--bsp"; }},  // a value, whatever it looks like
      {{"--import", "x", "--import", "y"}, [](C& c) { c.imports = {"x", "y"}; }},
      {{"-i"}, [](C& c) { c.interactive = on; }},
      {{"-i", "-i"}, [](C& c) { c.interactive = on; }},
      {{"--interactive"}, [](C& c) { c.interactive = on; }},
      {{"--help"}, [](C& c) { c.help = on; }},
      {{"--help-advanced"}, [](C& c) { c.helpAdvanced = on; }},
      {{"--helpAdvanced"}, [](C& c) { c.helpAdvanced = on; }},
      {{"-w"}, [](C& c) { c.watch = on; }},
      {{"-iw"}, [](C& c) { c.interactive = c.watch = on; }},
      {{"--notify-watch", "false"}, [](C& c) { c.watchViaFsNotify = false; }},
      {{"--watchViaFsNotify", "false"}, [](C& c) { c.leftoverArgs.value = {"--watchViaFsNotify", "false"}; }},
      {{"--color", "true"}, [](C& c) { c.color = true; }},
      {{"--meta-level", "-1"}, [](C& c) { c.metaLevel = -1; }},
      {{"--metaLevel", "2"}, [](C& c) { c.metaLevel = 2; }},
      {{"--allow-positional"}, [](C& c) { c.allowPositional = on; }},
      {{"--bsp"}, [](C& c) { c.bsp = on; }},
      {{"--bsp", "--bsp"}, [](C& c) { c.bsp = on; }},
      {{"--bsp-install"}, [](C& c) { c.bspInstall = on; }},
      {{"--bsp-watch", "false"}, [](C& c) { c.bspWatch = false; }},
      {{"--bspWatch", "FALSE"}, [](C& c) { c.bspWatch = false; }},
      {{"--no-build-lock"}, [](C& c) { c.noBuildLock = on; }},
      {{"--no-wait-for-build-lock"}, [](C& c) { c.noWaitForBuildLock = on; }},
      {{"--offline"}, [](C& c) { c.offline = on; }},
      {{"--no-filesystem-checker"}, [](C& c) { c.noFilesystemChecker = on; }},
      {{"--use-file-locks"}, [](C& c) { c.useFileLocks = on; }},
      {{"--useFileLocks"}, [](C& c) { c.useFileLocks = on; }},
      {{"--tab-complete"}, [](C& c) { c.tabComplete = on; }},
      {{"--home", "/abs"}, [](C& c) { c.home = os::Path::apply("/abs"); }},
      {{"-h", "/a", "--home", "/b/../c"}, [](C& c) { c.home = os::Path::apply("/c"); }},  // the last one
      {{"-h=/x"}, [](C& c) { c.home = os::Path::apply("/x"); }},
      {{"--home", "sub"}, [&](C& c) { c.home = under("sub"); }},
      {{"--repl"}, [](C& c) { c.repl = on; }},
      {{"--no-server"}, [](C& c) { c.noServer = on; }},
      {{"-s"}, [](C& c) { c.silent = on; }},
      {{"--disable-callgraph"}, [](C& c) { c.disableCallgraph = on; }},
      {{"--disableCallgraph"}, [](C& c) { c.leftoverArgs.value = {"--disableCallgraph"}; }},
      {{"--disable-prompt"}, [](C& c) { c.disablePrompt = on; }},
      {{"--enable-ticker", "true"}, [](C& c) { c.enableTicker = true; }},
      {{"--disable-ticker"}, [](C& c) { c.disableTicker = on; }},
      {{"--jshell"}, [](C& c) { c.jshell = on; }},
      // Grouping stops at the first token it cannot place; that token and all after it are task words.
      {{"compile", "--no-daemon"}, [](C& c) { c.leftoverArgs.value = {"compile", "--no-daemon"}; }},
      {{"--frobnicate", "-i"}, [](C& c) { c.leftoverArgs.value = {"--frobnicate", "-i"}; }},
      {{"--task", "foo"}, [](C& c) { c.leftoverArgs.value = {"--task", "foo"}; }},
      {{"-k", "--", "-i"}, [](C& c) { c.keepGoing = on; c.leftoverArgs.value = {"--", "-i"}; }},
      {{"-", "-i"}, [](C& c) { c.leftoverArgs.value = {"-", "-i"}; }},
      {{"--interactive=true", "-k"}, [](C& c) { c.leftoverArgs.value = {"--interactive=true", "-k"}; }},
      {{"-ix"}, [](C& c) { c.leftoverArgs.value = {"-ix"}; }},  // flags of a cluster it cannot place are dropped
      {{"-version"}, [](C& c) { c.leftoverArgs.value = {"-version"}; }},
      {{"--NO-DAEMON"}, [](C& c) { c.leftoverArgs.value = {"--NO-DAEMON"}; }},
  };
  for (const Case& c : cases) {
    // A fresh record for every case keeps one case's change from leaking into the next.
    ZarnCliConfig expected = absentOptions();
    c.set(expected);
    // The streamed message is evaluated only when the comparison fails, so the second parse costs
    // nothing in a passing run.
    EXPECT_EQ(parsed(c.args), expected) << joined(c.args) << "\n" << parsed(c.args).toString();
  }
}

// The switches that count are --interactive, --no-daemon, --jshell, --repl, --no-server and --bsp.
// Watching, file locks and --bsp-install do not.
TEST(ZarnCliConfig, NoDaemonEnabledCountsTheSixForegroundSwitches) {
  // The count is taken from the record, not from the tokens, which is why -i given twice still
  // counts as 1. The last case sets all six and gives the highest count.
  const std::pair<Tokens, int> cases[] = {
      {{}, 0},
      {{"--bsp-install"}, 0},
      {{"-k", "-w", "--use-file-locks"}, 0},
      {{"--bsp"}, 1},
      {{"-i", "-i"}, 1},
      {{"--jshell", "--repl", "--no-server"}, 3},
      {{"-i", "--no-daemon", "--jshell", "--repl", "--no-server", "--bsp"}, 6},
  };
  for (const auto& [args, count] : cases) {
    EXPECT_EQ(ZarnCliConfig::noDaemonEnabled(parsed(args)), count) << joined(args);
  }
}

TEST(ZarnCliConfig, RecordOperations) {
  // Both records come from the same settings in another order and spelling, -j4 against -j 4 and
  // -D against --define. The task word has to stay last in each, because any option after it would
  // become a task word too.
  const ZarnCliConfig a = parsed({"-D", "a=1", "-j4", "--import", "x", "--meta-level", "3", "-i", "compile"});
  const ZarnCliConfig b = parsed({"-i", "--meta-level", "3", "--import", "x", "-j", "4", "--define", "a=1", "compile"});
  EXPECT_EQ(a, b);
  // Equal records must hash alike, or a hash container would miss one of them.
  EXPECT_EQ(std::hash<ZarnCliConfig>()(a), std::hash<ZarnCliConfig>()(b));
  // Only the task word differs here, so this shows that the leftover words take part in equality.
  EXPECT_NE(a, parsed({"-D", "a=1", "-j4", "--import", "x", "--meta-level", "3", "-i", "test"}));

  const std::string off = "Flag(false)";
  // This covers fields 0 to 20, counted from zero, in the order of absentOptions. An absent
  // optional prints as None and a present one as Some(...), while maps, lists and the leftover
  // words each have their own brackets.
  std::string text = "ZarnCliConfig(" + off + "," + off + "," + off + ",None," + off + "," + off +
                     ",{a=1},Some(4),[x],Flag(true)," + off + "," + off + "," + off +
                     ",true,Leftover([compile]),None,Some(3)," + off + "," + off + "," + off + ",true";
  // Fields 21 to 26, from noBuildLock to tabComplete.
  for (int i = 0; i < 6; ++i) text += "," + off;
  // Field 27 is the home directory, printed as a bare path. It is asked for at run time because it
  // depends on the user.
  text += "," + os::home().toString();
  // Fields 28 to 32, from repl to disablePrompt.
  for (int i = 0; i < 5; ++i) text += "," + off;
  // Field 33 is the optional enableTicker; the last two are disableTicker and jshell.
  text += ",None," + off + "," + off + ")";
  EXPECT_EQ(a.toString(), text);
  std::ostringstream streamed;
  streamed << a;
  EXPECT_EQ(streamed.str(), text);
  // The parse's result carries the same text form.
  const auto result = ZarnCliConfig::parse({"-D", "a=1", "-j4", "--import", "x", "--meta-level", "3", "-i", "compile"});
  EXPECT_EQ(zarn::api::daemon::toString(result), "Success(" + text + ")");
  EXPECT_EQ(zarn::api::daemon::caseName(result), "Success");
  const auto elements = std::get<0>(result).elements();
  // This has to stop the test on a mismatch, because the next line reads the first element.
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(std::any_cast<ZarnCliConfig>(elements[0]), a);

  // Indices start at zero, so 36 fields end at index 35. The four samples below are interactive,
  // metaLevel, home and jshell.
  EXPECT_EQ(ZarnCliConfig::arity(), 36u);
  EXPECT_EQ(std::any_cast<Flag>(a.element(9)), on);
  // any_cast needs the exact stored type: the element holds the optional itself, not the number
  // inside it, and asking for a plain integer would throw.
  EXPECT_EQ(std::any_cast<std::optional<std::int32_t>>(a.element(16)), 3);
  EXPECT_EQ(std::any_cast<os::Path>(a.element(27)), os::home());
  EXPECT_EQ(std::any_cast<Flag>(a.element(35)), Flag{});
  try {
    // 36 is the first index past the end, so this also checks the boundary and not just some
    // far-off value.
    a.element(36);
    ADD_FAILURE() << "no error for an index outside the fields";
  } catch (const std::out_of_range& e) {
    // The message is the bare index and nothing else.
    EXPECT_STREQ(e.what(), "36");
  }
}

TEST(ZarnCliConfig, TheParserIsBuiltOnceWithSixteenVisibleSignatures) {
  const auto& parser = ZarnCliConfig::parser();
  // Comparing addresses shows that both calls return the same object and not two equal ones.
  EXPECT_EQ(&parser, &ZarnCliConfig::parser());
  // There is one signature for each of the record's 36 fields, but only 16 of them are rendered.
  // An option added to the record changes the first number, and the second only if it is shown.
  EXPECT_EQ(parser.mainData().argSigs0().size(), 36u);
  EXPECT_EQ(parser.mainData().renderedArgSigs().size(), 16u);
  EXPECT_EQ(parser.mainData().defaultName(), "apply");
}

}  // namespace
