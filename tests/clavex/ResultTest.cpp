/*
 * Checks the result types that carry a parse's value or its failure. flatMap chains steps and
 * carries a failure past the ones that follow, equality and hashing must agree, and each kind has
 * a text form and elements reachable by index. The failures are built by hand, so no parser runs
 * here.
 */
#include "clavex/Result.hpp"

#include <gtest/gtest.h>

#include "Fixtures.hpp"

namespace {

using namespace clavex_test;

TEST(Result, FlatMapPassesFailuresOnUnchanged) {
  const Result<int> invalid = InvalidArguments{{}};
  bool called = false;
  // The value type changes from int to string, so the failure has to be carried over into another
  // Result type; it keeps its kind and content, and the function is not run.
  const Result<std::string> mapped = flatMap(invalid, [&](int) -> Result<std::string> {
    called = true;
    return Success<std::string>{"x"};
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(mapped, Result<std::string>(InvalidArguments{{}}));
  EXPECT_EQ(flatMap(Result<int>(Success<int>{2}), [](int v) { return Result<int>(Success<int>{v + 1}); }),
            Result<int>(Success<int>{3}));
  // A step may itself turn a success into a failure, which then becomes the result.
  const Result<int> chainedFailure =
      flatMap(Result<int>(Success<int>{2}), [](int) { return Result<int>(MismatchedArguments{}); });
  EXPECT_TRUE(std::holds_alternative<MismatchedArguments>(chainedFailure));
}

TEST(Result, EqualityAndTextForms) {
  const ArgSig a1 = ArgSig::create("jobs", arg{}, nullptr, StringRead::instance());
  // The explicit name "jobs" makes this equal to a1, whose name comes from the field; the
  // differing field name "xx" does not count.
  const ArgSig a2 = ArgSig::create("xx", arg{.name = "jobs"}, nullptr, StringRead::instance());
  EXPECT_EQ((MismatchedArguments{{}, {}, {}, a1}), (MismatchedArguments{{}, {}, {}, a2}));
  EXPECT_EQ((MismatchedArguments{{}, {}, {}, a1}).hash(), (MismatchedArguments{{}, {}, {}, a2}).hash());
  EXPECT_EQ((ParamFailed{a1, {"t"}, "m"}), (ParamFailed{a2, {"t"}, "m"}));
  EXPECT_NE((ParamFailed{a1, {"t"}, "m"}), (ParamFailed{a1, {"t"}, "n"}));

  // Error objects compare by identity.
  const auto e1 = std::make_exception_ptr(std::runtime_error("same"));
  // Same type and message as e1 but a separate object, so failures holding them are unequal.
  const auto e2 = std::make_exception_ptr(std::runtime_error("same"));
  EXPECT_NE((ParamException{a1, {}, e1}), (ParamException{a1, {}, e2}));
  EXPECT_EQ((ParamException{a1, {}, e1}), (ParamException{a1, {}, e1}));
  EXPECT_EQ((ParamException{a1, {}, e1}).hash(), (ParamException{a1, {}, e1}).hash());

  EXPECT_EQ(Success<std::string>{"abc"}.toString(), "Success(abc)");
  EXPECT_EQ(ExceptionFailure{e1}.toString(), "Exception(std.runtime_error: same)");
  EXPECT_EQ((MismatchedArguments{{}, {"a", "b"}, {}, {}}).toString(), "MismatchedArguments([],[a,b],[],None)");
  // The short kind name differs from the type's own name.
  EXPECT_EQ(std::string(ParamException::kindName), "Exception");
  EXPECT_EQ(std::string(DefaultFailed::kindName), "DefaultFailed");
  EXPECT_EQ(std::string(InvalidArguments::kindName), "InvalidArguments");
}

TEST(Result, ElementsByIndex) {
  const ArgSig a = ArgSig::create("jobs", arg{}, nullptr, StringRead::instance());
  const MismatchedArguments m{{a}, {"u"}, {}, std::nullopt};
  EXPECT_EQ(m.arity(), 4u);
  // The element comes back as std::any, so the cast must name the exact stored type.
  EXPECT_EQ(std::any_cast<std::vector<std::string>>(m.element(1)), Tokens{"u"});
  // Valid indexes are 0 to 3; the arity itself is already out of range.
  EXPECT_THROW(m.element(4), std::out_of_range);
  try {
    ParamFailed{a, {}, "x"}.element(7);
    // Reached only if element(7) does not throw; without it a missing exception would pass
    // unnoticed.
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "7");
  }
  EXPECT_EQ(std::any_cast<std::string>(ParamFailed{a, {}, "x"}.element(2)), "x");
}

}  // namespace
