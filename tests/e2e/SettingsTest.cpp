// The settings of a project as the built launcher reads them on each run: variables, errors and their places.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/Project.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::Project;

TEST(Settings, AVariableInASingleHeaderValueIsInterpolated) {
  Project p;
  p.writeHeader({"zarn-jvm-version: ${ZARN_TEST_JVM}"});
  const auto r = p.zarn({"--no-daemon", "print", "ok"}, "", {{"ZARN_TEST_JVM", "system"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
}

}  // namespace
