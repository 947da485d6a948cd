// The build constants embedded in the program.

#include <gtest/gtest.h>

#include "zarn/client/BuildInfo.hpp"
#include "zarn/constants/BuildInfo.hpp"
#include "zarn/util/BuildInfo.hpp"
#include "zarn/util/Resources.hpp"

namespace {

TEST(BuildInfo, TheSetsHoldTheLaunchersVersionAndTheFixedValues) {
  EXPECT_EQ(zarn::client::BuildInfo::defaultJvmVersion(), "zulu:21");  // stored escaped as zulu\:21
  // ZARN_TEST_VERSION is a macro defined outside this file. The three sets are embedded
  // separately, so each is compared with it to catch one that falls behind.
  EXPECT_EQ(zarn::client::BuildInfo::zarnVersion(), ZARN_TEST_VERSION);
  EXPECT_EQ(zarn::constants::BuildInfo::zarnVersion(), ZARN_TEST_VERSION);
  EXPECT_EQ(zarn::util::BuildInfo::zarnVersion(), ZARN_TEST_VERSION);
  EXPECT_EQ(zarn::constants::BuildInfo::zarnBinPlatform(), "1");
  EXPECT_EQ(zarn::constants::BuildInfo::coursierJvmIndexVersion(), "0.0.4-125-77e06d");
  // The same index version is held in two sets, and a change to one has to be made in the other
  // and here.
  EXPECT_EQ(zarn::client::Versions::coursierJvmIndexVersion(), "0.0.4-125-77e06d");
  EXPECT_EQ(zarn::client::Versions::jlineNativeVersion(), "3.29.0");
}

TEST(BuildInfo, TheTextsAreEmbeddedUnderTheirPackagesNames) {
  // The lookup name is the package path with slashes, followed by the set's name and a fixed
  // ending.
  for (const char* name : {"zarn/client/BuildInfo.buildinfo.properties", "zarn/constants/BuildInfo.buildinfo.properties",
                           "zarn/util/BuildInfo.buildinfo.properties", "zarn/client/Versions.buildinfo.properties"}) {
    EXPECT_TRUE(zarn::util::embeddedResource(name).has_value()) << name;
  }
  // An unknown name gives an empty optional rather than an exception, so callers can test for it.
  EXPECT_FALSE(zarn::util::embeddedResource("zarn/util/Nothing.properties").has_value());
}

}  // namespace
