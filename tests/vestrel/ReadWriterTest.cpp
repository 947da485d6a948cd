// Composition of read-writers (join, bimap, the tagged form), the API object and its catalogue, and round
// trips through the catalogue's members.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tolvo/AstTransformer.hpp"
#include "vestrel/Api.hpp"
#include "vestrel/Types.hpp"
#include "vestrel/implicits/CaseClassReader.hpp"
#include "vestrel/implicits/Readers.hpp"
#include "vestrel/implicits/Writers.hpp"

namespace {

using vestrel::default_;
using vestrel::core::Abort;
namespace implicits = vestrel::implicits;

template <typename T>
T roundTrip(const T& value) {
  // The value goes through the JSON tree, not through text, and the same read-writer handles both
  // directions. A loss in either one shows up as a changed result.
  auto rw = default_().readwriter<T>();
  const tolvo::Value json = vestrel::writeJs<T>(*rw, value);
  return vestrel::read<T>(*rw, json);
}

TEST(ReadWriter, JoinMakesANewPlainReadWriterEachTime) {
  const auto& api = default_();
  auto a = api.ReadWriter().join(api.StringReader(), api.StringWriter());
  auto b = api.ReadWriter().join(api.StringReader(), api.StringWriter());
  // Each join makes a new object, while the parts inside are the very ones handed in, as the
  // pointer checks below show.
  ASSERT_NE(a, b);
  auto* plain = dynamic_cast<vestrel::detail::JoinedReadWriter<std::string>*>(a.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(&plain->delegatedReader(), api.StringReader().get());
  EXPECT_EQ(plain->writer(), api.StringWriter());
  EXPECT_EQ(vestrel::write<std::string>(*a, "x\"y"), R"("x\"y")");
  EXPECT_EQ(vestrel::read<std::string>(*a, tolvo::Str("v")), "v");
  EXPECT_EQ(&api.ReadWriter(), &api.ReadWriter());
  EXPECT_EQ(&api.ReadWriter().api(), &api);
}

// A value that is only ever read and written through the mapping.
struct Celsius {
  double degrees;
};

TEST(ReadWriter, BimapConvertsBothWays) {
  int conversions = 0;
  auto text = default_().readwriter<std::string>();
  // The first function serves writing and the second reading. Both count into a local by
  // reference, so the read-writer must not be used after that local is gone. Writing 21 gives 21C;
  // std::stod reads 30C up to the first character that is no number and gives 30.
  auto celsius = text->bimap<Celsius>(
      [&](const Celsius& c) {
        ++conversions;
        return std::to_string(static_cast<int>(c.degrees)) + "C";
      },
      [&](const std::string& s) {
        ++conversions;
        return Celsius{std::stod(s)};
      });
  EXPECT_EQ(conversions, 0);  // nothing is read or written when it is made
  EXPECT_EQ(vestrel::write<Celsius>(*celsius, Celsius{21}), R"("21C")");
  EXPECT_EQ(vestrel::read<Celsius>(*celsius, tolvo::Str("30C")).degrees, 30);
  EXPECT_EQ(conversions, 2);
  // a mapped read-writer maps again, and reads containers through its delegate too
  auto twice = celsius->bimap<double>([](const double& d) { return Celsius{d}; },
                                      [](const Celsius& c) { return c.degrees * 2; });
  // The text 4 becomes Celsius{4} and then 4 * 2 = 8. Writing 5.0 involves no doubling or halving
  // and gives 5C, so the two directions need not be inverses.
  EXPECT_EQ(vestrel::read<double>(*twice, tolvo::Str("4")), 8);
  EXPECT_EQ(vestrel::write<double>(*twice, 5.0), R"("5C")");
  EXPECT_THROW(vestrel::read<Celsius>(*celsius, tolvo::Num(1)), Abort);
}

TEST(ReadWriter, CatalogueRoundTrips) {
  EXPECT_EQ(roundTrip(true), true);
  EXPECT_EQ(roundTrip(false), false);
  EXPECT_EQ(roundTrip(std::string("h\u00e9")), "h\u00e9");
  EXPECT_EQ(roundTrip(0.1), 0.1);
  // NaN is unequal to itself, so the result is tested with std::isnan.
  EXPECT_TRUE(std::isnan(roundTrip(std::nan(""))));
  EXPECT_EQ(roundTrip(-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(roundTrip(1.5f), 1.5f);
  // Written as a difference because 2147483648 does not fit in a 32-bit int.
  EXPECT_EQ(roundTrip(std::int32_t{-2147483647 - 1}), -2147483647 - 1);
  EXPECT_EQ(roundTrip(std::int16_t{-300}), -300);
  EXPECT_EQ(roundTrip(std::int8_t{-128}), -128);
  // A double would round this to 2^63, so it survives because large integers are written as
  // strings.
  EXPECT_EQ(roundTrip(std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(roundTrip(std::int64_t{1} << 53), std::int64_t{1} << 53);
  EXPECT_EQ(roundTrip(u'\u00e9'), u'\u00e9');
  EXPECT_EQ(roundTrip(std::monostate{}), std::monostate{});
  // Hex digits are read in either case and written in lower case.
  const auto uuid = implicits::Uuid::fromString("123e4567-E89B-12d3-a456-426614174000");
  EXPECT_EQ(uuid.toString(), "123e4567-e89b-12d3-a456-426614174000");
  EXPECT_EQ(roundTrip(uuid), uuid);
  // Leading zeros go and the sign stays, while the decimal below keeps its trailing zero and its
  // exponent.
  EXPECT_EQ(roundTrip(implicits::BigInt::fromString("-000123456789012345678901234567890")).toString(),
            "-123456789012345678901234567890");
  EXPECT_EQ(roundTrip(implicits::BigDecimal::fromString("-1.50E+3")).toString(), "-1.50E+3");
  EXPECT_EQ(roundTrip(implicits::Symbol{"sym"}).name, "sym");
  EXPECT_EQ(roundTrip(implicits::Duration::ofNanos(-5)), implicits::Duration::ofNanos(-5));
  EXPECT_EQ(roundTrip(implicits::Duration::minusInf()), implicits::Duration::minusInf());
  const auto msg = implicits::Msg::obj(
      {implicits::Msg::str("a")}, {implicits::Msg::arr({implicits::Msg::float64(1), implicits::Msg::boolean(true),
                                                         implicits::Msg()})});
  EXPECT_EQ(roundTrip(msg), msg);
}

TEST(ReadWriter, WrittenForms) {
  const auto& api = default_();
  // 2^53 + 1 is the first positive integer a double cannot hold, so it is written as a string; 42
  // stays a number.
  EXPECT_EQ(vestrel::write<std::int64_t>(*api.LongWriter(), 9007199254740993LL), R"("9007199254740993")");
  EXPECT_EQ(vestrel::write<std::int64_t>(*api.LongWriter(), 42), "42");
  EXPECT_EQ(vestrel::write<double>(*api.DoubleWriter(), std::numeric_limits<double>::infinity()), R"("Infinity")");
  EXPECT_EQ(vestrel::write<std::monostate>(*api.UnitWriter(), {}), "{}");
  EXPECT_EQ(vestrel::write<implicits::Duration>(*api.DurationWriter(), implicits::Duration::inf()), R"("inf")");
  EXPECT_EQ(vestrel::write<implicits::Msg>(*api.MsgValueW(), implicits::Msg::binary({1, 255})), "[1,255]");
  // The key is a number, so the object is written as an array of pairs.
  EXPECT_EQ(vestrel::write<implicits::Msg>(
                *api.MsgValueW(), implicits::Msg::obj({implicits::Msg::float64(1)}, {implicits::Msg::str("x")})),
            R"([[1,"x"]])");
}

TEST(ReadWriter, ReadersRefuseWhatTheyDoNotRead) {
  const auto& api = default_();
  try {
    vestrel::read<std::string>(*api.StringReader(), tolvo::Num(1));
    FAIL();
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "expected string got number");
  }
  EXPECT_THROW(vestrel::read<std::int32_t>(*api.IntReader(), tolvo::Num(1.5)), Abort);
  // This value and the two after it are one past the largest of their types: 2^31, 128 and 2^63.
  // Refusing them keeps a number from wrapping around.
  EXPECT_THROW(vestrel::read<std::int32_t>(*api.IntReader(), tolvo::Num(2147483648.0)), Abort);
  EXPECT_THROW(vestrel::read<std::int8_t>(*api.ByteReader(), tolvo::Num(128)), Abort);
  EXPECT_THROW(vestrel::read<std::int64_t>(*api.LongReader(), tolvo::Num(9223372036854775808.0)), Abort);
  EXPECT_THROW(vestrel::read<bool>(*api.BooleanReader(), tolvo::Null()), Abort);
  EXPECT_THROW(vestrel::read<implicits::Uuid>(*api.UUIDReader(), tolvo::Str("nope")), Abort);
  EXPECT_THROW(vestrel::read<char16_t>(*api.CharReader(), tolvo::Str("ab")), Abort);
}

TEST(ReadWriter, MembersOfTheCatalogue) {
  const auto& api = default_();
  EXPECT_EQ(&api, &default_());
  // The other names give the same object, not just an equal one: the checks compare pointers.
  EXPECT_EQ(api.BoxedDoubleWriter(), api.DoubleWriter());
  EXPECT_EQ(api.BoxedIntReader(), api.IntReader());
  EXPECT_EQ(api.InfiniteDurationReader(), api.DurationReader());
  EXPECT_EQ(api.FiniteDurationReader(), api.DurationReader());
  EXPECT_EQ(api.FiniteDurationWriter(), api.DurationWriter());
  auto* string = dynamic_cast<implicits::ApiMember*>(api.StringReader().get());
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(&string->api(), &api);

  auto r1 = api.JsValueR();
  auto r2 = api.JsValueR();
  // Both calls make a new wrapper, but the wrappers pass their visits to the one companion of
  // Value.
  EXPECT_NE(r1, r2);
  auto* d1 = dynamic_cast<vestrel::core::Visitor::Delegate*>(r1.get());
  auto* d2 = dynamic_cast<vestrel::core::Visitor::Delegate*>(r2.get());
  ASSERT_TRUE(d1 && d2);
  EXPECT_EQ(&d1->delegatedReader(), &d2->delegatedReader());
  EXPECT_EQ(&d1->delegatedReader(), static_cast<vestrel::core::Visitor*>(&tolvo::Value::companion()));
  EXPECT_NE(api.JsValueW(), api.JsValueW());

  auto json = api.ReadWriter().join(api.JsValueR(), api.JsValueW());
  const tolvo::Value v = tolvo::Obj{{"a", tolvo::Arr{tolvo::Num(1)}}};
  EXPECT_EQ(vestrel::read<tolvo::Value>(*json, v), v);
  EXPECT_EQ(vestrel::write<tolvo::Value>(*json, v, 1), "{\n \"a\": [\n  1\n ]\n}");
}

TEST(ReadWriter, CompanionsAreMadeOnceUnderConcurrentFirstRequests) {
  // A first request happens once per Types object, so each round makes a new one to get another
  // chance at a race.
  for (int round = 0; round < 20; ++round) {
    vestrel::Types api;
    std::atomic<bool> go{false};
    // Each thread writes to its own slot, so no lock is needed; joining makes the writes visible
    // to the checks.
    const vestrel::Types::ReadWriterCompanion* seen[4] = {};
    const vestrel::Types::ReaderCompanion* readers[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // i is captured by value because the loop changes it while the threads run. The flag holds
      // them back until all are started, so that their requests can overlap.
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[i] = &api.ReadWriter();
        readers[i] = &api.Reader();
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(seen[i], seen[0]);
      EXPECT_EQ(readers[i], readers[0]);
    }
  }
}

// A family of two shapes, told apart by a tag.
struct Shape {
  std::string kind;
  double size;
};

// Reads the fields of one shape through a base class made for three; the function turns the first
// into the size and ignores the other two. The kind is captured by value, as the reader outlives
// the constructor call that names it.
class SizeReader final : public vestrel::implicits::CaseClassReader3V3<Shape, double, double, double> {
 public:
  explicit SizeReader(std::string kind)
      : CaseClassReader3V3(3, 1, true, [kind](double s, double, double) { return Shape{kind, s}; }) {}

 protected:
  // -1 marks a key this reader does not know; in the test below x is such a key and is skipped.
  int keyToIndex(std::string_view key) const override { return key == "size" ? 0 : -1; }
  std::string fieldName(int) const override { return "size"; }
  vestrel::core::Visitor& fieldReader(int) override { return *default_().DoubleReader(); }
  // The any holds a double, the type of the field. A missing size is still refused, as the test
  // below expects.
  std::any fieldDefault(int) const override { return 0.0; }
};

class SizeWriter final : public vestrel::Writer<Shape> {
 public:
  std::any write(vestrel::core::Visitor& out, const Shape& s) const override {
    auto ctx = out.visitObject(1, true, -1);
    // The key is finished before its value starts. The tag is not written here: it comes from the
    // tagged writer around this one.
    ctx->visitKeyValue(ctx->visitKey(-1).visitString("size", -1));
    ctx->visitValue(ctx->subVisitor().visitFloat64(s.size, -1), -1);
    return ctx->visitEnd(-1);
  }
};

class ShapeReader final : public vestrel::TaggedReader<Shape> {
 public:
  explicit ShapeReader(const vestrel::Types& api) : api_(&api) {}
  // join looks at the API of both parts to decide whether they belong together. It is kept as a
  // plain pointer, so the API object must outlive the reader.
  const vestrel::Types* api() const override { return api_; }
  std::shared_ptr<vestrel::Reader<Shape>> findReader(std::string_view tag) const override {
    if (tag == "circle" || tag == "square") return std::make_shared<SizeReader>(std::string(tag));
    // No reader for a tag makes the read fail with Abort, as the hexagon case shows.
    return nullptr;
  }

 private:
  const vestrel::Types* api_;
};

class ShapeWriter final : public vestrel::TaggedWriter<Shape> {
 public:
  explicit ShapeWriter(const vestrel::Types& api) : api_(&api) {}
  const vestrel::Types* api() const override { return api_; }
  std::pair<std::string, std::shared_ptr<const vestrel::Writer<Shape>>> findWriter(const Shape& s) const override {
    // The tag is the kind itself; the writer for the fields is the same type for every shape.
    return {s.kind, std::make_shared<SizeWriter>()};
  }

 private:
  const vestrel::Types* api_;
};

TEST(ReadWriter, JoinOfTaggedPartsOfTheSameApiIsTagged) {
  const auto& api = default_();
  auto tagged = api.ReadWriter().join<Shape>(std::make_shared<ShapeReader>(api), std::make_shared<ShapeWriter>(api));
  ASSERT_NE(dynamic_cast<vestrel::TaggedReadWriter<Shape>*>(tagged.get()), nullptr);
  EXPECT_EQ(vestrel::write<Shape>(*tagged, Shape{"circle", 2}), R"({"$type":"circle","size":2})");
  const Shape back = vestrel::read<Shape>(*tagged, tolvo::Obj{{"$type", tolvo::Str("square")}, {"size", tolvo::Num(3)}, {"x", tolvo::Null()}});
  EXPECT_EQ(back.kind, "square");
  EXPECT_EQ(back.size, 3);
  // A missing tag and an unknown one are both refused.
  EXPECT_THROW(vestrel::read<Shape>(*tagged, tolvo::Obj{{"size", tolvo::Num(3)}}), Abort);
  EXPECT_THROW(vestrel::read<Shape>(*tagged, tolvo::Obj{{"$type", tolvo::Str("hexagon")}}), Abort);
  try {
    vestrel::read<Shape>(*tagged, tolvo::Obj{{"$type", tolvo::Str("circle")}});
    FAIL();
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "missing keys in dictionary: size");
  }

  vestrel::Types other;
  // The reader belongs to another API object than the writer, so join falls back to the plain
  // form.
  auto mixed = api.ReadWriter().join<Shape>(std::make_shared<ShapeReader>(other), std::make_shared<ShapeWriter>(api));
  EXPECT_EQ(dynamic_cast<vestrel::TaggedReadWriter<Shape>*>(mixed.get()), nullptr);
  EXPECT_NE(dynamic_cast<vestrel::detail::JoinedReadWriter<Shape>*>(mixed.get()), nullptr);
}

}  // namespace
