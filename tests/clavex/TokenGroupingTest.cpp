/*
 * Checks how TokenGrouping::groupArgs sorts command-line tokens into values per signature and a
 * remainder. The walk goes from left to right and ends early at a token it cannot place or at an
 * option whose value is missing; only after a completed walk are repeats, leftovers and required
 * signatures checked. The local group function wraps the call with lenient settings, so the tables
 * test the walk alone and the later tests tighten the checks. Flags are recorded as one empty text
 * per occurrence, which is how repeats of them can be counted.
 */
#include "clavex/TokenGrouping.hpp"

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

const NameMapper kebab = &Util::kebabCaseNameMapper;

// The parameter order differs from groupArgs, which takes allowPositional first; the three
// booleans would swap silently if passed through in the order written here.
Result<TokenGrouping> group(const FlatArgSigs& sigs, const Tokens& tokens, bool allowRepeats = true,
                            bool allowLeftover = true, bool allowPositional = false) {
  return TokenGrouping::groupArgs(tokens, sigs, allowPositional, allowRepeats, allowLeftover, kebab);
}

TEST(TokenGrouping, LauncherLikeTokenLists) {
  const LauncherLike s;
  struct Row {
    Tokens tokens;
    GroupingMap grouped;
    Tokens remaining;
  };
  // In a cluster such as -ij4 flags are taken letter by letter until an option that needs a value,
  // which gets the rest: i is set and j gets "4". So -ji gives j the value "i". One "=" after the
  // name is dropped, so -j==4 yields "=4". A value may itself look like an option, as in "--jobs
  // --interactive". The first token that fits nothing ends the walk, and it and all after it
  // remain, even a valid -i.
  const std::vector<Row> rows = {
      {{}, {}, {}},
      {{"-i", "-j", "4", "compile"}, {{s.interactive, {""}}, {s.jobs, {"4"}}}, {"compile"}},
      {{"-ij4"}, {{s.interactive, {""}}, {s.jobs, {"4"}}}, {}},
      {{"-ji"}, {{s.jobs, {"i"}}}, {}},
      {{"-j=4"}, {{s.jobs, {"4"}}}, {}},
      {{"-j==4"}, {{s.jobs, {"=4"}}}, {}},
      {{"-j="}, {{s.jobs, {""}}}, {}},
      {{"-j", "1", "--jobs", "2"}, {{s.jobs, {"1", "2"}}}, {}},
      {{"-Dk=v"}, {{s.define, {"k=v"}}}, {}},
      {{"-D", "a=1", "--define", "b=2"}, {{s.define, {"a=1", "b=2"}}}, {}},
      {{"--jobs", "--interactive"}, {{s.jobs, {"--interactive"}}}, {}},
      {{"--jobs", "-"}, {{s.jobs, {"-"}}}, {}},
      {{"--jobs", ""}, {{s.jobs, {""}}}, {}},
      {{"-j", "-i"}, {{s.jobs, {"-i"}}}, {}},
      {{"--jobs="}, {{s.jobs, {""}}}, {}},
      {{"--define=a=b=c"}, {{s.define, {"a=b=c"}}}, {}},
      {{"--interactive=true", "x"}, {}, {"--interactive=true", "x"}},
      {{"-i", "--interactive=", "-k"}, {{s.interactive, {""}}}, {"--interactive=", "-k"}},
      {{"--no-daemon"}, {{s.noDaemon, {""}}}, {}},
      {{"--noDaemon"}, {{s.noDaemon, {""}}}, {}},
      {{"--NO-DAEMON"}, {}, {"--NO-DAEMON"}},
      {{"--threadCountRaw", "3"}, {}, {"--threadCountRaw", "3"}},  // explicit names replace the field name
      {{"--thread-count-raw", "3"}, {}, {"--thread-count-raw", "3"}},
      {{"--task", "foo"}, {}, {"--task", "foo"}},
      {{"compile", "-i"}, {}, {"compile", "-i"}},
      {{"--", "-i"}, {}, {"--", "-i"}},
      {{"-", "-i"}, {}, {"-", "-i"}},
      {{"", "-i"}, {}, {"", "-i"}},
      {{"---", "-i"}, {}, {"---", "-i"}},
      {{"---interactive"}, {}, {"---interactive"}},
      {{"-x"}, {}, {"-x"}},
      {{"-i", "-kx", "-w"}, {{s.interactive, {""}}}, {"-kx", "-w"}},  // the flags of a refused cluster are dropped
      {{"-ix"}, {}, {"-ix"}},
      {{"-5"}, {}, {"-5"}},
      {{"-="}, {}, {"-="}},
      {{"-i", "-i"}, {{s.interactive, {"", ""}}}, {}},
      {{"-iki", "--watch", "-w"}, {{s.interactive, {"", ""}}, {s.keepGoing, {""}}, {s.watch, {"", ""}}}, {}},
      {{"-kD", "a=b", "rest", "--jobs", "1"}, {{s.keepGoing, {""}}, {s.define, {"a=b"}}}, {"rest", "--jobs", "1"}},
      {{"--frobnicate", "-i"}, {}, {"--frobnicate", "-i"}},
      {{"--=x"}, {}, {"--=x"}},
  };
  for (const Row& row : rows) {
    const Result<TokenGrouping> r = group(s.flat(), row.tokens);
    // Must stop the test on a failure, since std::get on the next line would throw for any other
    // kind of result.
    ASSERT_TRUE(isSuccess(r)) << testing::PrintToString(row.tokens) << " " << toString(r);
    const TokenGrouping& g = std::get<Success<TokenGrouping>>(r).value;
    EXPECT_EQ(g.grouped, row.grouped) << testing::PrintToString(row.tokens) << " " << g.grouped.toString();
    EXPECT_EQ(g.remaining, row.remaining) << testing::PrintToString(row.tokens);
  }
}

// Repeats and leftovers are refused here, yet only the fourth field is filled: the missing value
// is returned before the final checks run. In -ikD the D is the last letter of the last token, so
// neither the rest of the cluster nor a next token can supply its value.
TEST(TokenGrouping, MissingValuesEndTheWalkAtOnce) {
  const LauncherLike s;
  const std::vector<std::pair<Tokens, ArgSig>> rows = {
      {{"--jobs"}, s.jobs},
      {{"-j"}, s.jobs},
      {{"-D"}, s.define},
      {{"-ikD"}, s.define},
      {{"-i", "--define"}, s.define},
  };
  for (const auto& [tokens, sig] : rows) {
    const Result<TokenGrouping> r = group(s.flat(), tokens, false, false);
    EXPECT_EQ(r, Result<TokenGrouping>(MismatchedArguments{{}, {}, {}, sig})) << testing::PrintToString(tokens);
  }
}

TEST(TokenGrouping, FinalChecks) {
  const LauncherLike s;
  // Repeats refused: flags and single values; maps always repeat.
  EXPECT_EQ(group(s.flat(), {"-i", "-i", "-j", "1", "-j", "2", "-Da=1", "-Db=2"}, false),
            Result<TokenGrouping>(MismatchedArguments{{}, {}, {{s.interactive, {"", ""}}, {s.jobs, {"1", "2"}}}, {}}));
  // Without a leftover signature every left-over token is unknown.
  EXPECT_EQ(group(s.flat(), {"-i", "a", "b"}, true, false),
            Result<TokenGrouping>(MismatchedArguments{{}, {"a", "b"}, {}, {}}));

  // Required: it has no default, and a plain string reader needs a value. Each of the next three
  // is excused for a different reason: a default, an optional reader, a flag.
  const ArgSig need = ArgSig::create("need", arg{}, nullptr, StringRead::instance());
  const ArgSig withDefault = ArgSig::create("fallback", arg{},
                                            makeDefault([](const std::any&) { return std::string("d"); }),
                                            StringRead::instance());
  const ArgSig optional = ArgSig::create("maybe", arg{}, nullptr, optionRead(StringRead::instance()));
  const ArgSig flag = ArgSig::create("flag", arg{}, nullptr, FlagRead::instance());
  const ArgSig also = ArgSig::create("also", arg{}, nullptr, IntRead::instance());
  // Each entry pairs a signature with the reader that decides how its tokens are taken.
  const FlatArgSigs sigs = {{need, need.reader}, {withDefault, withDefault.reader}, {optional, optional.reader},
                            {flag, flag.reader}, {also, also.reader}};
  // The final checks do not stop at the first finding: missing, unknown and repeated are reported
  // in one failure, with the missing ones in declaration order.
  EXPECT_EQ(group(sigs, {"--flag", "--flag", "x"}, false, false),
            Result<TokenGrouping>(MismatchedArguments{{need, also}, {"x"}, {{flag, {"", ""}}}, {}}));
  // Giving just the two required options is enough; the absent fallback, maybe and flag are no
  // error.
  EXPECT_TRUE(isSuccess(group(sigs, {"--need", "n", "--also", "1"}, false, false)));
}

// Gives signatures a default, so the tests below can leave them out without a report of a missing
// argument.
const DefaultPtr kEmptyText = makeDefault([](const std::any&) { return std::string(); });

TEST(TokenGrouping, PositionalSignatures) {
  const ArgSig first = ArgSig::create("first", arg{.positional = true}, kEmptyText, StringRead::instance());
  const ArgSig second = ArgSig::create("second", arg{}, kEmptyText, StringRead::instance());
  const ArgSig flag = ArgSig::create("flag", arg{.short_ = u'f'}, nullptr, FlagRead::instance());
  const FlatArgSigs sigs = {{first, first.reader}, {second, second.reader}, {flag, flag.reader}};

  // The check here does not stop the test; on a failed grouping the std::get after it throws, and
  // that ends the test.
  auto grouped = [&](const Tokens& tokens, bool allowPositional) {
    const Result<TokenGrouping> r = group(sigs, tokens, true, true, allowPositional);
    EXPECT_TRUE(isSuccess(r)) << toString(r);
    return std::get<Success<TokenGrouping>>(r).value;
  };
  // Only declared positional signatures take plain tokens; a positional one has no option name.
  EXPECT_EQ(grouped({"a", "b"}, false), (TokenGrouping{{"b"}, {{first, {"a"}}}}));
  // The name is not a known option, so the walk ends there and even "a", which would have fitted,
  // is left over.
  EXPECT_EQ(grouped({"--first", "a"}, false), (TokenGrouping{{"--first", "a"}, {}}));
  // With allowPositional every simple signature takes them in order; one already given is passed over.
  EXPECT_EQ(grouped({"a", "-f", "b", "c"}, true), (TokenGrouping{{"c"}, {{first, {"a"}}, {flag, {""}}, {second, {"b"}}}}));
  // second has its value by name, so "a" goes to first. No free signature is left for "b", which
  // remains.
  EXPECT_EQ(grouped({"--second", "x", "a", "b"}, true), (TokenGrouping{{"b"}, {{second, {"x"}}, {first, {"a"}}}}));
  // Neither a lone dash nor a double dash is special here: each is taken as an ordinary value.
  EXPECT_EQ(grouped({"-", "--"}, true), (TokenGrouping{{}, {{first, {"-"}}, {second, {"--"}}}}));
}

TEST(TokenGrouping, LaterSignatureOwnsASharedKey) {
  // Answers to two keys, the field name fooBar and its mapped form foo-bar. The next signature
  // claims only the second of them.
  const ArgSig a = ArgSig::create("fooBar", arg{}, nullptr, FlagRead::instance());
  const ArgSig b = ArgSig::create("x", arg{.name = "foo-bar", .short_ = u'q'}, kEmptyText, StringRead::instance());
  const ArgSig c = ArgSig::create("y", arg{.short_ = u'q'}, nullptr, FlagRead::instance());
  const FlatArgSigs sigs = {{a, a.reader}, {b, b.reader}, {c, c.reader}};
  // --foo-bar belongs to b (its explicit name), --fooBar still to a.
  EXPECT_EQ(std::get<0>(group(sigs, {"--foo-bar", "v", "--fooBar"})).value,
            (TokenGrouping{{}, {{b, {"v"}}, {a, {""}}}}));
  // -q belongs to c, a flag.
  EXPECT_EQ(std::get<0>(group(sigs, {"-q", "v"})).value, (TokenGrouping{{"v"}, {{c, {""}}}}));
}

TEST(TokenGrouping, NonAsciiShortNames) {
  // The name is one character but two bytes, and still counts as a short name.
  const ArgSig e = ArgSig::create("\xC3\xA9", arg{}, nullptr, FlagRead::instance());  // é
  const ArgSig v = ArgSig::create("value", arg{.short_ = u'\u00fc'}, nullptr, StringRead::instance());  // ü
  const FlatArgSigs sigs = {{e, e.reader}, {v, v.reader}};
  // The cluster is read by characters: é is a flag, ü needs a value and gets the rest, the three
  // bytes of €. A walk by bytes would split the names.
  EXPECT_EQ(std::get<0>(group(sigs, {"-\xC3\xA9\xC3\xBC\xE2\x82\xAC"})).value,
            (TokenGrouping{{}, {{e, {""}}, {v, {"\xE2\x82\xAC"}}}}));
  // Bytes that are not UTF-8 pass through unchanged as a value.
  EXPECT_EQ(std::get<0>(group(sigs, {"-\xC3\xBC\xFF\xFE"})).value, (TokenGrouping{{}, {{v, {"\xFF\xFE"}}}}));
}

}  // namespace
