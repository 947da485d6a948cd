/*
 * Checks the byte form in which a client's start data goes out, from single integers and texts up
 * to the whole record, and which process properties count as set by the user. The wire tests write
 * into a sink in memory and compare its content as a hex dump, so a wrong count, order or byte
 * shows directly. The record is also checked for its text form, equality and hash. The property
 * tests change a table shared by the whole process, so their fixture removes its keys after each
 * test.
 */
#include "zarn/client/ClientInitData.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Properties.hpp"
#include "zarn/client/ClientUtil.hpp"

namespace zarn::client {
namespace {

// Collects the written bytes and counts the flushes.
class BufferSink final : public OutputSink {
 public:
  // The size is passed on because the messages are full of zero bytes, at which a C string would
  // end.
  void write(const char* data, std::size_t size) override { bytes.append(data, size); }
  void flush() override { ++flushes; }
  std::string bytes;
  int flushes = 0;
};

// Gives two digits for each byte with a blank between bytes, so 0x2F becomes 2F from digits 2 and
// 15. The loop variable is unsigned because bytes from 0x80 on could otherwise be negative and
// index outside the digits.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(ClientUtilWire, IntegersAreBigEndianTwosComplement) {
  struct Case {
    std::int32_t value;
    const char* bytes;
  };
  // Fixes the byte order with 0x01020304, whose four bytes all differ, and the sign handling with
  // -1 and both limits.
  for (const Case& c : {Case{0, "00 00 00 00"}, Case{3, "00 00 00 03"}, Case{-1, "FF FF FF FF"},
                        Case{0x01020304, "01 02 03 04"}, Case{INT32_MIN, "80 00 00 00"},
                        Case{INT32_MAX, "7F FF FF FF"}}) {
    BufferSink sink;
    ClientUtil::writeInt(sink, c.value);
    EXPECT_EQ(hex(sink.bytes), c.bytes) << c.value;
  }
}

TEST(ClientUtilWire, TextsAreCountedInUtf8Bytes) {
  struct Case {
    std::optional<std::string> text;
    const char* bytes;
  };
  // An absent text is the count -1 with nothing after it, distinct from an empty text with count
  // 0. The count is that of the bytes sent after replacement: a followed by 0xFF is two bytes on
  // input, but goes out as 1 + 3 = 4.
  for (const Case& c : {
           Case{std::nullopt, "FF FF FF FF"},
           Case{"", "00 00 00 00"},
           Case{"1.0", "00 00 00 03 31 2E 30"},
           Case{"\xC3\xA9", "00 00 00 02 C3 A9"},                      // é
           Case{"\xF0\x9F\x98\x80", "00 00 00 04 F0 9F 98 80"},      // one character outside the BMP
           Case{"a\xFF", "00 00 00 04 61 EF BF BD"},                 // an invalid byte goes out as U+FFFD
           Case{"\xC3", "00 00 00 03 EF BF BD"},                     // so does a truncated sequence
       }) {
    BufferSink sink;
    ClientUtil::writeString(sink, c.text);
    EXPECT_EQ(hex(sink.bytes), c.bytes) << c.text.value_or("<absent>");
  }
}

TEST(ClientUtilWire, ArraysAndMapsAreCountThenElements) {
  BufferSink empty;
  ClientUtil::writeArgs({}, empty);
  ClientUtil::writeMap({}, empty);
  EXPECT_EQ(hex(empty.bytes), "00 00 00 00 00 00 00 00");

  BufferSink sink;
  ClientUtil::writeArgs({"a", "", "bc"}, sink);
  // The first count is the number of arguments, then each has its own byte count. The empty
  // argument still takes four zero bytes, so positions are kept.
  EXPECT_EQ(hex(sink.bytes), "00 00 00 03 00 00 00 01 61 00 00 00 00 00 00 00 02 62 63");

  BufferSink map;
  ClientUtil::writeMap({{"K", "v"}, {"L", ""}}, map);
  // The count is that of entries, not of texts: two entries are followed by four texts, each key
  // directly before its value.
  EXPECT_EQ(hex(map.bytes), "00 00 00 02 00 00 00 01 4B 00 00 00 01 76 00 00 00 01 4C 00 00 00 00");
  EXPECT_EQ(empty.flushes + sink.flushes + map.flushes, 0);  // only the whole message flushes
}

TEST(ClientInitData, MessageOfTheSmallestRunIs24Bytes) {
  BufferSink sink;
  ClientInitData{true, "1.0", std::nullopt, {}, {}, {}}.write(sink);
  // The sum is 1 byte for the flag, 4 + 3 for the version, 4 for the absent Java home and 4 for
  // each of the three empty collections: 1 + 7 + 4 + 12 = 24.
  EXPECT_EQ(hex(sink.bytes), "01 00 00 00 03 31 2E 30 FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(sink.flushes, 1);
}

TEST(ClientInitData, FieldsGoOutInOrder) {
  BufferSink sink;
  // Each field has content of its own, so two fields that changed places would show in the dump.
  ClientInitData{false, "2", "/j", {"x"}, {{"E", "1"}}, {{"p", "q"}}}.write(sink);
  EXPECT_EQ(hex(sink.bytes),
            "00 "                                           // not interactive
            "00 00 00 01 32 "                               // version
            "00 00 00 02 2F 6A "                            // Java home
            "00 00 00 01 00 00 00 01 78 "                   // args
            "00 00 00 01 00 00 00 01 45 00 00 00 01 31 "    // env
            "00 00 00 01 00 00 00 01 70 00 00 00 01 71");   // properties
  EXPECT_EQ(sink.flushes, 1);
}

TEST(ClientInitData, TextFormShowsNamesButNoValuesOfTheMaps) {
  ClientInitData data{true, "1.0", std::nullopt, {"a", "b c"}, {{"HOME", "/h"}, {"PATH", "/bin"}}, {}};
  // An absent Java home is printed as null inside the quotes, and the maps give only their keys.
  EXPECT_EQ(data.toString(),
            "ClientInitData{interactive=true, clientZarnVersion='1.0', clientJavaVersion='null', args=[a, b c], "
            "env={HOME, PATH}, userSpecifiedProperties={}}");
  data.interactive = false;
  data.clientJavaVersion = "/opt/jdk";
  data.args.clear();
  // The value must not appear in the text below, which shows only the key zarn.x.
  data.userSpecifiedProperties = {{"zarn.x", "secret"}};
  EXPECT_EQ(data.toString(),
            "ClientInitData{interactive=false, clientZarnVersion='1.0', clientJavaVersion='/opt/jdk', args=[], "
            "env={HOME, PATH}, userSpecifiedProperties={zarn.x}}");
}

TEST(ClientInitData, EqualityAndHashFollowAllFields) {
  const ClientInitData a{true, "1", "/j", {"x"}, {{"E", "1"}}, {{"p", "q"}}};
  ClientInitData b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ClientInitData>{}(a), std::hash<ClientInitData>{}(b));
  // Only a map value changes and the key stays, so equality has to compare the maps' content and
  // not just their names.
  b.env["E"] = "2";
  EXPECT_NE(a, b);
  // Starts again from a, so that the next inequality comes from the Java home alone.
  b = a;
  b.clientJavaVersion.reset();
  EXPECT_NE(a, b);
}

// Sets process properties for one test and removes them afterwards.
class UserSetProperties : public ::testing::Test {
 protected:
  // Remembers the key for TearDown. A test that set properties directly would leave them behind
  // for the tests after it.
  void set(const std::string& key, const std::string& value) {
    platform::properties::set(key, value);
    keys_.push_back(key);
  }
  void TearDown() override {
    for (const auto& key : keys_) platform::properties::remove(key);
  }

 private:
  std::vector<std::string> keys_;
};

TEST_F(UserSetProperties, ForwardsAllButTheRuntimesOwnFamilies) {
  struct Case {
    const char* key;
    bool forwarded;
  };
  // The part before the first dot decides, compared as a whole and with its case: java and
  // java.home stay out, while javafx.x, userx.y, Java.home and a.java.b are forwarded. The empty
  // key and one that starts with a dot go through too.
  const std::vector<Case> cases = {
      {"zarn.threads", true},    {"java.home", false},     {"user.dir", false},    {"os.name", false},
      {"javafx.x", true},        {"javax.net.debug", true}, {".hidden", true},      {"path.separator", false},
      {"line.separator", false}, {"native.encoding", false}, {"sun.arch", false},  {"file.encoding", false},
      {"jdk.debug", false},      {"user", false},          {"java", false},        {"Java.home", true},
      {"ZARN_X", true},          {"userx.y", true},        {"", true},             {"a.java.b", true},
  };
  // Each value is made from its key, so a value that ended up under another key would be noticed.
  for (const Case& c : cases) set(c.key, std::string("v-") + c.key);

  const auto forwarded = ClientUtil::getUserSetProperties();
  for (const Case& c : cases) {
    auto it = forwarded.find(c.key);
    if (c.forwarded) {
      // Has to be an ASSERT, as the next line dereferences the iterator.
      ASSERT_NE(it, forwarded.end()) << c.key;
      EXPECT_EQ(it->second, std::string("v-") + c.key);
    } else {
      EXPECT_EQ(it, forwarded.end()) << c.key;
    }
  }
}

TEST_F(UserSetProperties, ReadsTheTableAtTheMomentOfTheCall) {
  // The lookup before the property is set shows that the later result comes from a fresh read and
  // not from a table kept since the first call.
  EXPECT_EQ(ClientUtil::getUserSetProperties().count("zarn.late"), 0u);
  set("zarn.late", "1");
  EXPECT_EQ(ClientUtil::getUserSetProperties().at("zarn.late"), "1");
}

}  // namespace
}  // namespace zarn::client
