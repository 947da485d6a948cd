/*
 * Exercises the step from command-line tokens to a built object: grouping the tokens, fetching the
 * companion object, reading or defaulting the arguments and calling the build function. A helper
 * parser hands the read values back unchanged, so tests look at arguments by declaration position,
 * and counters shared by reference show which callbacks ran. The failure tests pin where the
 * process stops: a grouping error runs none of the callbacks, a bad argument keeps the build from
 * running, and an exception from the build becomes a failure value.
 */
#include "clavex/Invoker.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

const NameMapper kebab = &Util::kebabCaseNameMapper;

using Values = std::vector<std::any>;

// Counts the calls of the companion function, of a default and of the build function.
struct Counters {
  int companion = 0;
  int defaults = 0;
  int builds = 0;
};

// Both callbacks hold a reference to counters, so the Counters object must outlive the parser. The
// values come back in the order of sigs, since the build function returns them as it got them.
ParserForClass<Values> countingParser(std::vector<ArgSig> sigs, Counters& counters, bool buildFails = false) {
  auto data = MainData<Values>::create("apply", main{}, std::move(sigs),
                                       [&counters, buildFails](const std::any& companion, const Values& values) {
                                         ++counters.builds;
                                         EXPECT_EQ(std::any_cast<std::string>(companion), "companion");
                                         if (buildFails) throw std::logic_error("cannot build");
                                         return values;
                                       });
  return ParserForClass<Values>(std::move(data), [&counters] {
    ++counters.companion;
    return std::any(std::string("companion"));
  });
}

Result<Values> construct(const ParserForClass<Values>& parser, const Tokens& tokens, bool allowRepeats = true) {
  return Invoker::construct(parser, tokens, false, allowRepeats, kebab);
}

// A failure is recorded with its text and yields an empty list, because std::get<0> on another
// alternative would throw and hide that text.
Values valuesOf(const Result<Values>& r) {
  EXPECT_TRUE(isSuccess(r)) << toString(r);
  return isSuccess(r) ? std::get<0>(r).value : Values{};
}

TEST(Invoker, FlagsOptionsAndDefaults) {
  Counters counters;
  // The result contains the companion text, so companion-default in v[3] shows that the default
  // was called with the companion object.
  const DefaultPtr countingDefault = makeDefault([&counters](const std::any& companion) {
    ++counters.defaults;
    return std::any_cast<std::string>(companion) + "-default";
  });
  // Would give Flag{true} if it ran, so the Flag{false} expected for the absent --quiet shows that
  // it was passed over.
  const DefaultPtr unusedDefault = makeDefault([&counters](const std::any&) -> Flag {
    ++counters.defaults;
    return Flag{true};
  });
  const auto parser = countingParser(
      {
          ArgSig::create("verbose", arg{.short_ = u'v'}, unusedDefault, FlagRead::instance()),
          ArgSig::create("quiet", arg{}, unusedDefault, FlagRead::instance()),
          ArgSig::create("level", arg{}, nullptr, optionRead(IntRead::instance())),
          ArgSig::create("name", arg{}, countingDefault, StringRead::instance()),
          ArgSig::create("items", arg{}, nullptr, seqRead(StringRead::instance())),
          ArgSig::create("rest", arg{}, nullptr, leftoverRead(StringRead::instance())),
      },
      counters);

  // -v and --verbose set the same signature, and the three --items pairs gather into one list in
  // token order. --quiet, --level and --name are absent.
  const Values v = valuesOf(construct(parser, {"-v", "--verbose", "--items", "a", "--items", "b", "--items", "c"}));
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(std::any_cast<Flag>(v[0]), Flag{true});
  EXPECT_EQ(std::any_cast<Flag>(v[1]), Flag{false});
  EXPECT_EQ(std::any_cast<std::optional<std::int32_t>>(v[2]), std::nullopt);
  EXPECT_EQ(std::any_cast<std::string>(v[3]), "companion-default");
  EXPECT_EQ(std::any_cast<Tokens>(v[4]), (Tokens{"a", "b", "c"}));
  EXPECT_EQ(std::any_cast<Leftover<std::string>>(v[5]), Leftover<std::string>{});
  EXPECT_EQ(counters.defaults, 1);  // only the text's default; never a flag's
  EXPECT_EQ(counters.companion, 1);
  EXPECT_EQ(counters.builds, 1);

  // x belongs to no option, so it starts the leftovers, and --quiet after it is kept as plain text
  // instead of setting the flag.
  const Values given = valuesOf(construct(parser, {"--name", "n", "--level", "3", "x", "--quiet"}));
  EXPECT_EQ(std::any_cast<std::string>(given[3]), "n");
  EXPECT_EQ(std::any_cast<std::optional<std::int32_t>>(given[2]), 3);
  EXPECT_EQ(std::any_cast<Leftover<std::string>>(given[5]).value, (Tokens{"x", "--quiet"}));
  EXPECT_EQ(counters.defaults, 1);
}

TEST(Invoker, ErrorsAreCollectedInDeclarationOrder) {
  Counters counters;
  const auto touchy = std::make_shared<const TouchyRead>();
  const DefaultPtr failing = makeDefault([](const std::any&) -> std::string { throw std::runtime_error("no default"); });
  const ArgSig later = ArgSig::create("later", arg{}, nullptr, touchy);
  const ArgSig number = ArgSig::create("number", arg{}, nullptr, IntRead::instance());
  const ArgSig fallback = ArgSig::create("fallback", arg{}, failing, StringRead::instance());
  const ArgSig fine = ArgSig::create("fine", arg{}, nullptr, touchy);
  // This order (number, fallback, fine, later) decides the order of the errors, although the
  // tokens below begin with --later.
  const auto parser = countingParser({number, fallback, fine, later}, counters);

  const Result<Values> r = construct(parser, {"--later", "boom", "--number", "1", "--number", "x", "--fine", "ok"});
  const auto* invalid = std::get_if<InvalidArguments>(&r);
  ASSERT_NE(invalid, nullptr) << toString(r);
  ASSERT_EQ(invalid->errors.size(), 3u);
  // The failure carries both tokens of --number, while the message names x, the last one, which is
  // the one that was read.
  EXPECT_EQ(std::get<ParamFailed>(invalid->errors[0]),
            (ParamFailed{number, {"1", "x"}, "platform.NumberFormatError: For input string: \"x\""}));
  const auto& defaultFailed = std::get<DefaultFailed>(invalid->errors[1]);
  EXPECT_EQ(defaultFailed.sig, fallback);
  EXPECT_EQ(describeError(defaultFailed.error), "std.runtime_error: no default");
  // An exception thrown by a reader is kept apart from an error it returns: ParamException holds
  // the exception itself beside the tokens.
  const auto& raised = std::get<ParamException>(invalid->errors[2]);
  EXPECT_EQ(raised.sig, later);
  EXPECT_EQ(raised.tokens, Tokens{"boom"});
  EXPECT_EQ(describeError(raised.error), "std.runtime_error: exploded");
  EXPECT_EQ(counters.builds, 0);

  const Result<Values> text = construct(parser, {"--number", "2", "--fine", "bad", "--later", "x"});
  ASSERT_TRUE(std::holds_alternative<InvalidArguments>(text)) << toString(text);
  EXPECT_EQ(std::get<InvalidArguments>(text).errors.size(), 2u);  // fallback's default and fine's text
}

TEST(Invoker, LeftoverReaderFailures) {
  Counters counters;
  const ArgSig rest = ArgSig::create("rest", arg{}, nullptr, leftoverRead(IntRead::instance()));
  const auto parser = countingParser({rest}, counters);
  // The leftovers fail as one argument: all their tokens are listed, and the message comes from
  // two, the element that did not parse.
  EXPECT_EQ(failureOf(construct(parser, {"1", "two"})),
            Failure(InvalidArguments{
                {ParamFailed{rest, {"1", "two"}, "platform.NumberFormatError: For input string: \"two\""}}}));
}

TEST(Invoker, BuildFailureIsAnException) {
  Counters counters;
  const auto parser = countingParser({ArgSig::create("flag", arg{}, nullptr, FlagRead::instance())}, counters, true);
  const Result<Values> r = construct(parser, {"--flag"});
  const auto* failure = std::get_if<ExceptionFailure>(&r);
  ASSERT_NE(failure, nullptr) << toString(r);
  EXPECT_EQ(describeError(failure->error), "std.logic_error: cannot build");
}

TEST(Invoker, GroupingFailureReadsNothing) {
  Counters counters;
  const DefaultPtr def = makeDefault([&counters](const std::any&) {
    ++counters.defaults;
    return std::string();
  });
  const ArgSig jobs = ArgSig::create("jobs", arg{}, def, StringRead::instance());
  const auto parser = countingParser({jobs}, counters);
  // The default covers an absent --jobs, not one given without its value, so the signature is
  // reported in the last field.
  EXPECT_EQ(failureOf(construct(parser, {"--jobs"})), Failure(MismatchedArguments{{}, {}, {}, jobs}));
  EXPECT_EQ(counters.companion, 0);
  EXPECT_EQ(counters.defaults, 0);
  EXPECT_EQ(counters.builds, 0);
}

TEST(Invoker, ValueWithoutDefaultOrTokenIsAnException) {
  // Grouping reports such a signature as missing; invoked directly, taking the absent value raises.
  const ArgSig need = ArgSig::create("need", arg{}, nullptr, StringRead::instance());
  auto data = MainData<int>::create("apply", main{}, {need}, [](const std::any&, const Values&) { return 1; });
  const Result<int> r = Invoker::invoke(std::any(), data, TokenGrouping{});
  ASSERT_TRUE(std::holds_alternative<ExceptionFailure>(r)) << toString(r);
}

TEST(Invoker, TryEither) {
  const ArgSig sig = ArgSig::create("a", arg{}, nullptr, StringRead::instance());
  auto ok = Invoker::tryEither([] { return 5; }, [&](std::exception_ptr e) { return DefaultFailed{sig, e}; });
  EXPECT_EQ(std::get<1>(ok), 5);
  // The thrown int is no std::exception, so it carries no message and its description falls back
  // to a fixed text.
  auto bad = Invoker::tryEither([]() -> int { throw 1; }, [&](std::exception_ptr e) { return DefaultFailed{sig, e}; });
  ASSERT_EQ(bad.index(), 0u);
  EXPECT_EQ(describeError(std::get<DefaultFailed>(std::get<0>(bad)).error), "unknown error");
}

TEST(ParamResult, MapAndEquality) {
  const auto five = ParamResult<int>::success(5);
  EXPECT_EQ(five.map([](int v) { return v * 2; }), ParamResult<int>::success(10));
  EXPECT_EQ(five.toString(), "Success(5)");
  const ArgSig sig = ArgSig::create("a", arg{}, nullptr, StringRead::instance());
  const auto failed = ParamResult<int>::failure(ParamFailed{sig, {"x"}, "no"});
  // Mapping a failure keeps its errors and changes just the value type, here from int to
  // std::string, so the error lists are compared instead of the results.
  EXPECT_EQ(failed.map([](int v) { return std::to_string(v); }).errors(), failed.errors());
  EXPECT_EQ(failed, ParamResult<int>::failure(ParamFailed{sig, {"x"}, "no"}));
}

}  // namespace
