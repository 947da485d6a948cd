// Reading the JVM index and matching JVM ids against it.

#include <gtest/gtest.h>

#include "resolver/jvm/JvmErrors.hpp"
#include "resolver/jvm/JvmIndex.hpp"

using resolver::jvm::ArchiveType;
using resolver::jvm::JvmId;
using resolver::jvm::JvmIndex;
using resolver::jvm::JvmIndexError;
using resolver::jvm::JvmNotFoundError;

namespace {

// The static local is parsed on the first call and then shared by the tests that call this, which
// only read it. The temurin keys are picked for their order: as text "17.0.9" sorts after
// "17.0.10", and "210.1" begins with the text "21" without belonging to release 21. Adding or
// removing a key can change the neighbour lists that the message tests expect.
const JvmIndex& sampleIndex() {
  static const JvmIndex index = JvmIndex::parse(R"({
    "temurin": {
      "17.0.9": "tgz+https://example.test/temurin-17.0.9.tar.gz",
      "17.0.10": "tgz+https://example.test/temurin-17.0.10.tar.gz",
      "21": "tgz+https://example.test/temurin-21.tar.gz",
      "21.0.1": "tgz+https://example.test/temurin-21.0.1.tar.gz",
      "21.0.2": "tgz+https://example.test/temurin-21.0.2.tar.gz",
      "210.1": "tgz+https://example.test/temurin-210.1.tar.gz"
    },
    "zulu": {
      "8.0.392": "zip+https://example.test/zulu-8.zip",
      "21.0.2": "txz+https://example.test/zulu-21.0.2.tar.xz"
    },
    "corretto": {"11.0.21": "https://example.test/corretto-11.tar.gz"},
    "broken": "not an object",
    "odd": {"1": 5}
  })", "test index");
  return index;
}

struct MatchCase {
  const char* id;
  const char* version;  // the version picked
};

class IdMatching : public testing::TestWithParam<MatchCase> {};

// Ids are parsed with "temurin" as the default distribution, so a bare "17" is looked up there.
// For "temurin:21.0" the candidates are 21.0.1 and 21.0.2, and the higher one is expected.
TEST_P(IdMatching, PicksTheExactVersionElseTheHighestOfThePrefix) {
  auto entry = sampleIndex().find(JvmId::parse(GetParam().id, "temurin"));
  EXPECT_EQ(entry.version, GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdMatching,
                         testing::Values(MatchCase{"temurin:17", "17.0.10"},    // 10 > 9 in version order
                                         MatchCase{"17", "17.0.10"},            // the default distribution
                                         MatchCase{"temurin:21", "21"},         // an exact key wins
                                         MatchCase{"temurin:21.0", "21.0.2"},   // a longer prefix
                                         MatchCase{"temurin@21.0.1", "21.0.1"},  // "@" splits as ":" does
                                         MatchCase{"zulu:21", "21.0.2"},
                                         MatchCase{"zulu:8", "8.0.392"}));

// Version 21 of zulu resolves by prefix to 21.0.2, whose address loses its "txz+". The corretto
// address has no such prefix, so its type has to come from the ".tar.gz" ending.
TEST(JvmIndex, GivesTheArchiveTypeAndTheUrlWithoutItsPrefix) {
  auto zulu = sampleIndex().find({"zulu", "21"});
  EXPECT_EQ(zulu.archive.type, ArchiveType::Txz);
  EXPECT_EQ(zulu.archive.url, "https://example.test/zulu-21.0.2.tar.xz");
  auto corretto = sampleIndex().find({"corretto", "11"});
  EXPECT_EQ(corretto.archive.type, ArchiveType::Tgz);  // from the file name
}

// A distribution whose value is no object is dropped whole, while one with a non-string address
// stays and loses just that version. If "odd" were dropped too, at() would throw and fail the
// test.
TEST(JvmIndex, SkipsEntriesOfAnotherShape) {
  EXPECT_EQ(sampleIndex().distributions().count("broken"), 0u);
  EXPECT_TRUE(sampleIndex().distributions().at("odd").empty());
}

// Any exception other than JvmNotFoundError escapes and fails the calling test. The "(found)"
// result holds none of the fragments the tests search for, so an unexpected match fails too and
// shows in the output.
std::string messageOf(const std::string& id) {
  try {
    sampleIndex().find(JvmId::parse(id, "temurin"));
  } catch (const JvmNotFoundError& e) {
    return e.what();
  }
  return "(found)";
}

// The comma after "zulu" pins it as the first of several suggestions, and the corretto check shows
// that others follow.
TEST(JvmIndex, AnUnknownDistributionNamesTheIdAndTheClosestNames) {
  std::string message = messageOf("zuluu:21");
  EXPECT_NE(message.find("\"zuluu:21\""), std::string::npos) << message;
  EXPECT_NE(message.find("closest: zulu,"), std::string::npos) << message;
  EXPECT_NE(message.find("corretto"), std::string::npos) << message;
}

// 19 lies between 17.0.10 and 21, so these are its neighbours in version order. The release lines
// are the first components without repeats: the six temurin keys reduce to 17, 21 and 210.
TEST(JvmIndex, AnUnknownVersionNamesTheNearestVersionsAndTheReleaseLines) {
  std::string message = messageOf("temurin:19");
  EXPECT_NE(message.find("\"temurin:19\""), std::string::npos) << message;
  EXPECT_NE(message.find("closest: 17.0.10, 21"), std::string::npos) << message;
  EXPECT_NE(message.find("temurin versions: 17, 21, 210"), std::string::npos) << message;
  // "2" is not a prefix of 21: only whole version components match.
  EXPECT_NE(messageOf("temurin:2").find("has no version 2"), std::string::npos);
  // A distribution alone is a version of the default distribution; the message says how to pick it.
  EXPECT_NE(messageOf("zulu").find("write zulu:<version>"), std::string::npos) << messageOf("zulu");
}

// The default distribution does not stand in for an empty part: ":21" is refused although
// "temurin" is passed along. "@" lacks both parts.
TEST(JvmIndex, RefusesIdsWithAnEmptyPart) {
  for (const char* id : {"zulu:", ":21", "", "@"}) {
    EXPECT_THROW(JvmId::parse(id, "temurin"), JvmNotFoundError) << id;
  }
}

// "{" is malformed JSON, while "[1]" is valid JSON whose top level is not an object. Both give the
// same error type.
TEST(JvmIndex, ATextThatIsNoIndexFails) {
  EXPECT_THROW(JvmIndex::parse("{", "x"), JvmIndexError);
  EXPECT_THROW(JvmIndex::parse("[1]", "x"), JvmIndexError);
}

}  // namespace
