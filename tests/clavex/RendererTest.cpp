/*
 * Checks the text that Renderer produces for failed parses, comparing whole strings so that
 * spacing, blank lines and order are fixed along with the words. ToolSet supplies one small option
 * set, and its render method feeds a hand-built failure to Renderer::renderResult with fixed
 * settings. Other tests call the building blocks directly: the signature block, the short form of
 * an option, the sort order, wrapping and margin stripping. The last test goes the whole way, from
 * tokens through the parser's constructEither to the finished message.
 */
#include "clavex/Renderer.hpp"

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

// Turns the field name outDir into --out-dir in the expected texts; with Util::nullNameMapper the
// same option shows as --outDir.
const NameMapper kebab = &Util::kebabCaseNameMapper;

// The option set of the worked example: tool with -v/--verbose, -j/--jobs <int>, --out-dir <str> and rest.
struct ToolSet {
  // A flag reader takes no value, so the signature shows no <...> part after the name.
  ArgSig verbose = ArgSig::create("verbose", arg{.doc = "Print more.", .short_ = u'v'}, nullptr, FlagRead::instance());
  ArgSig jobs = ArgSig::create("jobs", arg{.doc = "Number of parallel jobs.", .short_ = u'j'}, nullptr,
                               IntRead::instance());
  ArgSig outDir = ArgSig::create("outDir", arg{}, makeDefault([](const std::any&) { return std::string("out"); }),
                                 StringRead::instance());
  // The leftover reader makes this entry render without dashes and with a trailing "...", and puts
  // it after the named options whatever its name.
  ArgSig rest = ArgSig::create("rest", arg{.doc = "Tasks to run."}, nullptr, leftoverRead(StringRead::instance()));
  // Must stay below the four signatures: member initialisers run in declaration order, so a parser
  // declared above them would read signatures that are not yet constructed.
  ParserForClass<std::vector<std::any>> parser = rawParser({verbose, jobs, outDir, rest});

  // Fixes what the tests don't vary: line width 100, the name "tool", no custom description,
  // sorted options and kebab-case names. The signature block is on by default, and docs stand
  // beside the options unless docsBelow is set.
  std::string render(const Failure& failure, bool showSignature = true, bool docsBelow = false) const {
    return Renderer::renderResult(parser.mainData(), failure, 100, showSignature, docsBelow, std::string("tool"),
                                  std::nullopt, true, kebab);
  }
};

// The widest left entry, "-j --jobs <int>", has 15 characters; with two blanks before it and two
// after, the docs start at column 19. An option without a doc gets no padding, so its line has no
// trailing blanks. The order is by short name or else long name: j, outDir, v, and then the
// leftover entry.
const std::string kToolBlock =
    "Expected Signature: tool\n"
    "  -j --jobs <int>  Number of parallel jobs.\n"
    "  --out-dir <str>\n"
    "  -v --verbose     Print more.\n"
    "  rest <str>...    Tasks to run.\n";

// Fills one field of the failure at a time, so each message line is seen alone above the signature
// block. The fields are, in order, missing, unknown, duplicate and incomplete.
TEST(Renderer, WorkedExample) {
  const ToolSet t;
  EXPECT_EQ(t.render(MismatchedArguments{{}, {}, {}, t.jobs}),
            "Incomplete argument -j --jobs <int> is missing a corresponding value\n" + kToolBlock + "\n");
  EXPECT_EQ(t.render(MismatchedArguments{{}, {"--foo", "bar"}, {}, {}}),
            "Unknown arguments: \"--foo\" \"bar\"\n" + kToolBlock + "\n");
  // One missing option gives the singular "argument"; the two unknown tokens above give the
  // plural.
  EXPECT_EQ(t.render(MismatchedArguments{{t.jobs}, {}, {}, {}}),
            "Missing argument: -j --jobs <int>\n" + kToolBlock + "\n");
  EXPECT_EQ(t.render(MismatchedArguments{{}, {}, {{t.jobs, {"1", "2"}}}, {}}),
            "Duplicate arguments for -j --jobs <int>: \"1\" \"2\"\n" + kToolBlock + "\n");
  // This kind of failure ends differently: blanks follow the last line feed, whereas the
  // mismatched kind ends with the line feed itself. Callers that compare or trim the text see that
  // difference.
  EXPECT_EQ(t.render(InvalidArguments{{ParamFailed{t.jobs, {"x"}, "platform.NumberFormatError: For input string: \"x\""}}}),
            "Invalid argument -j --jobs <int> failed to parse \"x\" due to platform.NumberFormatError: For input "
            "string: \"x\"\n" +
                kToolBlock + "\n          ");
}

// With the signature switched off only the message lines remain, so the order of the pieces shows
// plainly: missing, unknown, one line per duplicated option, then incomplete.
TEST(Renderer, EveryPieceInItsOrder) {
  const ToolSet t;
  const auto boom = std::make_exception_ptr(std::runtime_error("boom"));
  // Tokens are printed as quoted literals: the tab becomes \t and the quote \". A repeated flag
  // carries one empty text per occurrence, hence the two empty pairs of quotes for --verbose.
  EXPECT_EQ(t.render(MismatchedArguments{{t.jobs, t.outDir}, {"a\tb", "q\""}, {{t.verbose, {"", ""}}, {t.jobs, {"1", "2"}}}, t.jobs},
                     false),
            "Missing arguments: -j --jobs <int> --out-dir <str>\n"
            "Unknown arguments: \"a\\tb\" \"q\\\"\"\n"
            "Duplicate arguments for -v --verbose: \"\" \"\"\n"
            "Duplicate arguments for -j --jobs <int>: \"1\" \"2\"\n"
            "Incomplete argument -j --jobs <int> is missing a corresponding value\n"
            "\n");
  // Three ways for a value to fail, reported in the order given. A reader's own message is printed
  // as it is, an exception as its type and message, and a failed default has no tokens to quote,
  // so its sentence is worded differently. The é stays as it is, since only control characters,
  // quotes and backslashes are escaped here.
  EXPECT_EQ(t.render(InvalidArguments{{ParamFailed{t.jobs, {"1", "\xC3\xA9"}, "nope"},
                                       ParamException{t.outDir, {"o"}, boom}, DefaultFailed{t.outDir, boom}}},
                     false),
            "Invalid argument -j --jobs <int> failed to parse \"1\" \"\xC3\xA9\" due to nope\n"
            "Invalid argument --out-dir <str> failed to parse \"o\" due to std.runtime_error: boom\n"
            "Invalid argument --out-dir <str>'s default value failed to evaluate with std.runtime_error: boom\n"
            "\n"
            "          ");
}

// An exception failure prints neither the signature block nor a closing blank line, although
// render asks for the signature by default.
TEST(Renderer, ExceptionGivesTheTraceAlone) {
  const ToolSet t;
  std::exception_ptr nested;
  try {
    try {
      throw std::runtime_error("inner");
    } catch (...) {
      // Has to run inside the handler: throw_with_nested attaches the exception being handled at
      // that moment, which is how "inner" becomes the cause of "outer".
      std::throw_with_nested(std::logic_error("outer"));
    }
  } catch (...) {
    nested = std::current_exception();
  }
  EXPECT_EQ(t.render(ExceptionFailure{nested}), "std.logic_error: outer\nCaused by: std.runtime_error: inner\n");
}

// Docs move to lines of their own, indented by eight, and an option without a doc keeps its single
// line. In the second call the width of 20 leaves 12 for the doc: "Print more." has 11 characters
// and fits, "parallel jobs." has 14 and breaks, and so does "Tasks to run." with 13.
TEST(Renderer, DocsBelow) {
  const ToolSet t;
  EXPECT_EQ(t.render(MismatchedArguments{{}, {}, {}, t.jobs}, true, true),
            "Incomplete argument -j --jobs <int> is missing a corresponding value\n"
            "Expected Signature: tool\n"
            "  -j --jobs <int>\n"
            "        Number of parallel jobs.\n"
            "  --out-dir <str>\n"
            "  -v --verbose\n"
            "        Print more.\n"
            "  rest <str>...\n"
            "        Tasks to run.\n"
            "\n");
  // Below the signature the doc wraps within the line width minus eight; declaration order when not sorting.
  EXPECT_EQ(Renderer::formatMainMethodSignature(t.parser.mainData(), 0, 20, 15, true, std::string("tool"),
                                                std::nullopt, false, kebab),
            "tool\n"
            "  -v --verbose\n"
            "        Print more.\n"
            "  -j --jobs <int>\n"
            "        Number of\n"
            "        parallel\n"
            "        jobs.\n"
            "  --out-dir <str>\n"
            "  rest <str>...\n"
            "        Tasks to\n"
            "        run.\n");
}

TEST(Renderer, ShortForms) {
  const ToolSet t;
  EXPECT_EQ(Renderer::renderArgShort(t.verbose, kebab), "-v --verbose");
  EXPECT_EQ(Renderer::renderArgShort(t.jobs, kebab), "-j --jobs <int>");
  EXPECT_EQ(Renderer::renderArgShort(t.outDir, kebab), "--out-dir <str>");
  // The null mapper yields no mapped name, so the field name itself is used.
  EXPECT_EQ(Renderer::renderArgShort(t.outDir, &Util::nullNameMapper), "--outDir <str>");
  EXPECT_EQ(Renderer::renderArgShort(t.rest, kebab), "rest <str>...");
  // With the default name switched off and neither an explicit nor a short name given, nothing is
  // left to show, and the result is empty.
  const ArgSig nameless = ArgSig::create("v", arg{.noDefaultName = true}, nullptr, FlagRead::instance());
  EXPECT_EQ(Renderer::renderArgShort(nameless, kebab), "");
  // Positional entries lose the dashes like a leftover one, but have no "..." because they take a
  // single value.
  const ArgSig file = ArgSig::create("file", arg{.positional = true}, nullptr, StringRead::instance());
  EXPECT_EQ(Renderer::renderArgShort(file, kebab), "file <str>");
  // The explicit name replaces the field name "props", and a map reader shows its value as k=v.
  const ArgSig define = ArgSig::create("props", arg{.name = "define", .short_ = u'D'}, nullptr,
                                       mapRead(StringRead::instance(), StringRead::instance()));
  EXPECT_EQ(Renderer::renderArgShort(define, kebab), "-D --define <k=v>");
  // A field name of one character becomes a short option, with one dash.
  const ArgSig shortOnly = ArgSig::create("n", arg{}, nullptr, IntRead::instance());
  EXPECT_EQ(Renderer::renderArgShort(shortOnly, kebab), "-n <int>");
  EXPECT_EQ(Renderer::getLeftColWidth({}, kebab), 0);
  // The widest of the three counts: 12 for "-v --verbose", 15 for "-j --jobs <int>" and 13 for
  // "rest <str>...".
  EXPECT_EQ(Renderer::getLeftColWidth({t.verbose, t.jobs, t.rest}, kebab), 15);
}

// The order is a three-way comparison whose sign matters. The key is the short name if there is
// one, otherwise the unmapped long name, and a leftover signature comes after the others.
TEST(Renderer, SortOrder) {
  auto flag = [](std::string name, char16_t shortName) {
    return ArgSig::create(name, arg{.short_ = shortName}, nullptr, FlagRead::instance());
  };
  const ArgSig a = flag("alpha", u'a');
  const ArgSig upperD = flag("define", u'D');
  const ArgSig zShort = flag("aaaLong", u'z');  // sorts under z, not under its long name
  const ArgSig outDir = ArgSig::create("outDir", arg{}, nullptr, StringRead::instance());  // key outDir
  const ArgSig outcome = ArgSig::create("outcome", arg{}, nullptr, StringRead::instance());
  // The explicit name is the key, so this sorts near b and not under zzz.
  const ArgSig explicitName = ArgSig::create("zzz", arg{.name = "b-name"}, nullptr, StringRead::instance());
  const ArgSig rest = ArgSig::create("rest", arg{}, nullptr, leftoverRead(StringRead::instance()));
  // These two share the key q but differ in name and doc, so that the listing below shows which
  // came first.
  const ArgSig sameKey1 = ArgSig::create("x1", arg{.doc = "first", .short_ = u'q'}, nullptr, FlagRead::instance());
  const ArgSig sameKey2 = ArgSig::create("x2", arg{.doc = "second", .short_ = u'q'}, nullptr, FlagRead::instance());

  const Renderer::ArgOrd ord;
  // Keys compare by character code, so the capital D (68) comes before a (97).
  EXPECT_LT(ord(upperD, a), 0);
  EXPECT_LT(ord(a, explicitName), 0);
  EXPECT_LT(ord(explicitName, outDir), 0);
  EXPECT_LT(ord(outDir, outcome), 0);  // outDir < outcome because 'D' < 'c'
  // By name "rest" would come before z; being a leftover signature puts it last.
  EXPECT_GT(ord(rest, zShort), 0);
  EXPECT_EQ(ord(rest, rest), 0);
  // Zero means an equal sort key, not an equal signature. A set ordered by this comparison would
  // keep only one of the two.
  EXPECT_EQ(ord(sameKey1, sameKey2), 0);

  // The input is shuffled, with sameKey2 ahead of sameKey1. The block lists "second" before
  // "first", so entries with equal keys keep their given order.
  const auto parser = rawParser({rest, zShort, sameKey2, outcome, a, outDir, sameKey1, explicitName, upperD});
  // A left column width of 0 means no padding, so each doc follows its option after just two
  // blanks.
  const std::string block = Renderer::formatMainMethodSignature(parser.mainData(), 0, 100, 0, false, std::string("n"),
                                                                std::nullopt, true, kebab);
  EXPECT_EQ(block,
            "n\n"
            "  -D --define\n"
            "  -a --alpha\n"
            "  --b-name <str>\n"
            "  --out-dir <str>\n"
            "  --outcome <str>\n"
            "  -q --x-2  second\n"
            "  -q --x-1  first\n"
            "  -z --aaa-long\n"
            "  rest <str>...\n")
      << block;
}

// The arguments are the text, the indent of the continuation lines and the width. The first line
// gets no indent, because the caller has already placed it.
TEST(Renderer, SoftWrap) {
  EXPECT_EQ(Renderer::softWrap("", 4, 10), "");
  EXPECT_EQ(Renderer::softWrap(" \n \r\n ", 4, 10), "");
  // "one two" takes 7 of 9; adding " three" would make 13, so a new line starts. "three four"
  // would be 10, one too many.
  EXPECT_EQ(Renderer::softWrap("one two three four", 2, 9), "one two\n  three\n  four");
  EXPECT_EQ(Renderer::softWrap("one two", 2, 7), "one two");  // exactly the width
  // A line break counts as a blank together with the blanks around it, and blanks at both ends go,
  // which lets docs be written over several source lines.
  EXPECT_EQ(Renderer::softWrap("\n  lines\r\nand\rbreaks  \n", 0, 100), "lines and breaks");
  // A tab does not separate words, so it survives unchanged.
  EXPECT_EQ(Renderer::softWrap("tab\tstays inside", 0, 100), "tab\tstays inside");
  // A word wider than the limit is never cut; it stands alone on its line and overruns it.
  EXPECT_EQ(Renderer::softWrap("enormousword x", 3, 4), "enormousword\n   x");
  EXPECT_EQ(Renderer::softWrap("a enormousword", 3, 4), "a\n   enormousword");
  // Widths count UTF-16 code units: each é is one, the emoji two.
  EXPECT_EQ(Renderer::softWrap("\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9", 0, 5), "\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9");
  // Two emoji make 4 units, and the blank with "a" makes 6, over the limit of 5. Counting code
  // points would give 4 and no break.
  EXPECT_EQ(Renderer::softWrap("\xF0\x9F\x98\x80\xF0\x9F\x98\x80 a", 0, 5), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\na");
}

TEST(Renderer, SmallOperations) {
  EXPECT_EQ(Renderer::pluralize("argument", 1), "argument");
  EXPECT_EQ(Renderer::pluralize("argument", 2), "arguments");
  EXPECT_EQ(Renderer::pluralize("argument", 0), "arguments");
  // A CR before a line feed goes with it into one line feed; a lone CR is dropped without a
  // replacement, so "b\rc" joins to "bc".
  EXPECT_EQ(Renderer::normalizeNewlines("a\r\nb\rc\n"), "a\nbc\n");
  // Only blanks and tabs at the start of a line followed by "|" are removed. The "|" inside "c|d"
  // has text before it and stays, and the line ends keep their form.
  EXPECT_EQ(Renderer::stripMargin("  |a\n\t|b\r\nc|d\n |\n|"), "a\nb\r\nc|d\n\n");
  // A lone CR also ends a line here, unlike in normalizeNewlines.
  EXPECT_EQ(Renderer::stripMargin("x\r  |y"), "x\ry");
}

TEST(Renderer, BlockWithoutSignatures) {
  const auto hiddenOnly = rawParser({ArgSig::create("secret", arg{.doc = "x", .hidden = true}, nullptr,
                                                    FlagRead::instance())},
                                    main{.doc = "The tool\n  does   things."});
  const auto& data = hiddenOnly.mainData();
  EXPECT_EQ(Renderer::renderResult(data, MismatchedArguments{{}, {"q"}, {}, {}}, 100, true, false, std::nullopt,
                                   std::nullopt, true, kebab),
            "Unknown argument: \"q\"\nExpected Signature: apply\nThe tool does things.\n\n");
  // The description wraps at the line width whatever the indent, and later lines take the indent.
  EXPECT_EQ(Renderer::formatMainMethodSignature(data, 4, 14, 0, false, std::string("name"),
                                                std::string("aaaa bbbb cccc dddd"), true, kebab),
            "    name\n    aaaa bbbb cccc\n    dddd\n");
}

TEST(Renderer, MarginCharactersInTexts) {
  // A doc word that starts with "|" at the start of a wrapped line loses its indent and the "|".
  const ArgSig piped = ArgSig::create("piped", arg{.doc = "first |second"}, nullptr, FlagRead::instance());
  const auto p = rawParser({piped});
  // The doc column is 19 - 9 - 4 = 6 wide, so "|second" has to go to a second line, where the
  // blanks before it look like a margin.
  EXPECT_EQ(Renderer::formatMainMethodSignature(p.mainData(), 0, 19, 9, false, std::string("n"), std::nullopt, true,
                                                kebab),
            "n\n  --piped    first\nsecond\n");
  // A custom name starting with blanks and "|" loses them; a CR inside it ends a line for margin stripping and
  // is then removed, so the two lines join again.
  const auto empty = rawParser({});
  // Shows the order of the two steps: margins are stripped first, giving "bar\rbaz", and then the
  // CR goes. The other way round the second "|" would stay in the middle of the line.
  EXPECT_EQ(Renderer::renderResult(empty.mainData(), MismatchedArguments{{}, {"q"}, {}, {}}, 100, true, false,
                                   std::string("  |bar\r  |baz"), std::nullopt, true, kebab),
            "Unknown argument: \"q\"\nExpected Signature: barbaz\n\n");
}

// An option set with long docs that wrap at 60, a hidden option and a description that flows.
TEST(Renderer, LongDocsWrap) {
  const ArgSig offline = ArgSig::create(
      "offline",
      arg{.doc = "\n        Try to work offline.\n        This tells modules that support it to work offline and "
                 "avoid any access to the internet.\n      "},
      nullptr, FlagRead::instance());
  // Shown and sorted by its short name j, ahead of --offline. The optional reader shows the type
  // of the value it wraps, <str>.
  const ArgSig jobs = ArgSig::create(
      "threadCountRaw",
      arg{.name = "jobs",
          .doc = "The number of parallel threads. It can be an integer e.g. `5`\n           meaning 5 threads.",
          .short_ = u'j'},
      nullptr, optionRead(StringRead::instance()));
  const ArgSig secret = ArgSig::create("secret", arg{.doc = "Never shown.", .hidden = true}, nullptr,
                                       FlagRead::instance());
  const ArgSig task = ArgSig::create("leftoverArgs", arg{.name = "task", .doc = "The tasks."}, nullptr,
                                     leftoverRead(StringRead::instance()));
  const auto p = rawParser({offline, jobs, secret, task});
  // The line feeds around the custom description are trimmed, so it sits directly under the name.
  ParseSettings settings{.allowRepeats = true,
                         .lineWidth = 60,
                         .customName = std::string("Tool, version 1"),
                         .customDescription = std::string("\nUsage: tool [options] task [task-options]\n")};
  // "-j" is the last token and has no value, which is the simplest way to get a message with the
  // full block out of the parser.
  const Either<std::vector<std::any>> r = p.constructEither({"-j"}, settings);
  ASSERT_TRUE(isLeft(r));
  // Left column: "-j --jobs <str>" is 15 wide, so docs start at column 19 and wrap within 41.
  EXPECT_EQ(leftOf(r),
            "Incomplete argument -j --jobs <str> is missing a corresponding value\n"
            "Expected Signature: Tool, version 1\n"
            "Usage: tool [options] task [task-options]\n"
            "  -j --jobs <str>  The number of parallel threads. It can be\n"
            "                   an integer e.g. `5` meaning 5 threads.\n"
            "  --offline        Try to work offline. This tells modules\n"
            "                   that support it to work offline and avoid\n"
            "                   any access to the internet.\n"
            "  task <str>...    The tasks.\n"
            "\n");
}

}  // namespace
