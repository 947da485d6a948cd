// daemon.Result: the two record cases with their equality, hash, text form and element operations, and the
// conversions from and to the two-sided and the optional value.

#include "zarn/api/daemon/Result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zarn::api::daemon;

TEST(DaemonResult, FromEitherAndToOption) {
  // The string side of the Either is the failure side. Even an empty message makes a Failure,
  // since the side held decides and not the text.
  const Result<int> failure = fromEither<int>(Either<int>(std::string()));
  ASSERT_TRUE(std::holds_alternative<Failure>(failure));
  EXPECT_EQ(std::get<Failure>(failure), failureOf(""));
  EXPECT_EQ(toOption(failure), std::nullopt);
  EXPECT_EQ(toOption(fromEither<int>(Either<int>(7))), 7);
  // A value that is itself absent is still present in the option.
  const auto absent = toOption(Result<std::optional<int>>(Success<std::optional<int>>{std::nullopt}));
  // Both layers are checked: the outer option is present and the inner one empty. Were they
  // collapsed into one, a success without a value would look like a failure.
  ASSERT_TRUE(absent.has_value());
  EXPECT_EQ(*absent, std::nullopt);

  // Two failures built in different ways from the same message must be equal and hash alike, so
  // the comparison is by field values.
  const Failure a = failureOf("bad");
  const Failure b = std::get<Failure>(fromEither<int>(Either<int>(std::string("bad"))));
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Failure>()(a), std::hash<Failure>()(b));
  EXPECT_NE(a, failureOf("worse"));
}

TEST(DaemonResult, TextFormsAndCaseNames) {
  const Result<int> ok = Success<int>{5};
  const Result<int> bad = failureOf("no");
  EXPECT_EQ(toString(ok), "Success(5)");
  // Shows what failureOf leaves unset: no file, position -1, no traces, an empty extra text that
  // appears as nothing between two commas, and no chained failure.
  EXPECT_EQ(toString(bad), "Failure(no,None,-1,List(),,None)");
  EXPECT_EQ(caseName(ok), "Success");
  EXPECT_EQ(caseName(bad), "Failure");
  EXPECT_EQ((Success<std::vector<std::string>>{{"a", "b"}}.toString()), "Success([a,b])");
  EXPECT_EQ(Success<std::optional<std::string>>{"x"}.toString(), "Success(Some(x))");

  Failure chained = failureOf("outer");
  chained.file = "build.zarn";
  chained.position = 3;
  chained.exceptionTraces = {"t1", "t2"};
  chained.extraText = "more";
  // The chained failure is held by a shared pointer and may be null. In the text form it is
  // printed in full inside Some, not as an address.
  chained.chainedFailure = std::make_shared<const Failure>(failureOf("inner"));
  EXPECT_EQ(chained.toString(),
            "Failure(outer,Some(build.zarn),3,List(t1, t2),more,Some(Failure(inner,None,-1,List(),,None)))");
  std::ostringstream out;
  out << std::get<Success<int>>(ok) << " " << chained;
  EXPECT_EQ(out.str(), "Success(5) " + chained.toString());
}

TEST(DaemonResult, ElementsInFieldOrder) {
  const Success<std::string> ok{"v"};
  EXPECT_EQ(ok.arity(), 1u);
  ASSERT_EQ(ok.elements().size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(ok.elements()[0]), "v");
  EXPECT_EQ(std::any_cast<std::string>(ok.element(0)), "v");

  const Failure bad = failureOf("e");
  const std::vector<std::any> elements = bad.elements();
  ASSERT_EQ(elements.size(), 6u);
  // any_cast succeeds only for the exact stored type and otherwise throws, so these lines pin the
  // element types as well as the values, for instance std::int32_t for the position.
  EXPECT_EQ(std::any_cast<std::string>(elements[0]), "e");
  EXPECT_EQ(std::any_cast<std::optional<std::string>>(elements[1]), std::nullopt);
  EXPECT_EQ(std::any_cast<std::int32_t>(elements[2]), -1);
  EXPECT_TRUE(std::any_cast<std::vector<std::string>>(elements[3]).empty());
  EXPECT_EQ(std::any_cast<std::string>(elements[4]), "");
  EXPECT_EQ(std::any_cast<std::shared_ptr<const Failure>>(elements[5]), nullptr);

  // Each index is the first one past the end: 1 for the single field of Success, 6 for the six of
  // Failure. The exception's message is just the index as text.
  for (const auto& [index, text] : std::vector<std::pair<std::size_t, std::string>>{{1, "1"}, {6, "6"}}) {
    try {
      if (index == 1) {
        ok.element(index);
      } else {
        bad.element(index);
      }
      // Reached only when no exception came. Unlike FAIL it does not return, so the other case
      // still runs.
      ADD_FAILURE() << index;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
}

}  // namespace
