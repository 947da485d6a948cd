/*
 * Checks how a chain of exceptions is put into words, cause after cause, and which kinds count as
 * fatal.
 */
#include "platform/Errors.hpp"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(Errors, DescriptionAndTraceFollowTheCauses) {
  try {
    try {
      throw platform::IOError("disk gone");
    } catch (...) {
      // Must run inside the catch block: throw_with_nested stores the exception being handled,
      // here the IOError, as the cause.
      std::throw_with_nested(std::runtime_error("server launch failed (timeout was 10000ms)"));
    }
  } catch (const std::exception& e) {
    EXPECT_EQ(platform::kindName(e), "std.runtime_error");
    EXPECT_EQ(platform::trace(e),
              "std.runtime_error: server launch failed (timeout was 10000ms)\n"
              "Caused by: platform.IOError: disk gone\n");
    EXPECT_NE(platform::nestedCause(e), nullptr);
  }
}

TEST(Errors, FatalKinds) {
  EXPECT_TRUE(platform::isFatal(platform::FatalError("x")));
  EXPECT_TRUE(platform::isFatal(std::bad_alloc()));
  EXPECT_FALSE(platform::isFatal(platform::IOError("x")));
  // With an empty message the kind stands alone, without a colon.
  EXPECT_EQ(platform::describe(platform::StateError("")), "platform.StateError");
}

}  // namespace
