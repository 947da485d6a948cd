// The JSON value model: construction, equality and hashing, accessors, selection, walking.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tolvo/AstTransformer.hpp"
#include "tolvo/InvalidData.hpp"
#include "tolvo/Value.hpp"

namespace {

using tolvo::Arr;
using tolvo::Num;
using tolvo::Obj;
using tolvo::Str;
using tolvo::Value;

TEST(Value, ObjectsKeepInsertionOrderButCompareWithoutIt) {
  const Value ba = Obj::apply({"b", Num(1)}, std::pair<std::string, Value>{"a", Str("x")});
  const Value ab = Obj{{"a", Str("x")}, {"b", Num(1)}};
  EXPECT_EQ(ba.render(), R"({"b":1,"a":"x"})");
  EXPECT_EQ(ab.render(), R"({"a":"x","b":1})");
  EXPECT_EQ(ba, ab);
  // Equality ignores the order of entries, so the hash must not depend on it either.
  EXPECT_EQ(ba.hashCode(), ab.hashCode());
  EXPECT_NE(ab, (Obj{{"a", Str("x")}, {"b", Num(2)}}));
  EXPECT_NE(ab, (Obj{{"a", Str("x")}}));
  // a repeated key replaces the value in place
  EXPECT_EQ((Obj{{"a", Num(1)}, {"b", Num(2)}, {"a", Num(3)}}.render()), R"({"a":3,"b":2})");
}

TEST(Value, EqualityOfNumbersLiteralsAndArrays) {
  // A value equals itself even when it holds NaN, though NaN == NaN is false for doubles; two NaNs
  // made separately are unequal.
  const Value nan = Num(std::nan(""));
  EXPECT_EQ(nan, nan);
  EXPECT_NE(nan, Num(std::nan("")));
  EXPECT_EQ(Num(0.0), Num(-0.0));
  // 0.0 and -0.0 are equal but differ in their sign bit, so a hash of the raw bits would break the
  // rule that equal values hash alike.
  EXPECT_EQ(Num(0.0).hashCode(), Num(-0.0).hashCode());
  EXPECT_EQ(Value(tolvo::True()), tolvo::True());
  EXPECT_NE(Value(tolvo::True()), tolvo::False());
  // No kind is converted to another: true is neither 1 nor the text "true".
  EXPECT_NE(Value(tolvo::True()), Num(1));
  EXPECT_NE(Value(tolvo::False()), Num(0));
  EXPECT_NE(Value(tolvo::True()), Str("true"));
  EXPECT_EQ(Value(), tolvo::Null());
  EXPECT_EQ((Arr{Num(1), Str("a")}), (Arr{Num(1), Str("a")}));
  EXPECT_NE((Arr{Num(1), Str("a")}), (Arr{Str("a"), Num(1)}));
  EXPECT_EQ((Arr{Num(1), Str("a")}).hashCode(), (Arr{Num(1), Str("a")}).hashCode());
  EXPECT_EQ(Str("é"), Str("é"));
  EXPECT_NE(Str("a"), Str("A"));
}

TEST(Value, AccessorsAnswerForTheirKindOnly) {
  const Value a = Arr{Num(1)};
  // Both calls give the same address: arr() refers to the stored elements and makes no copy.
  EXPECT_EQ(&a.arr(), &a.arr());
  EXPECT_EQ(a.arr().size(), 1u);
  EXPECT_EQ(Num(2.5).num(), 2.5);
  EXPECT_EQ(Str("s").str(), "s");
  try {
    tolvo::Null().str();
    FAIL();
  } catch (const tolvo::InvalidData& e) {
    // what() is msg() followed by the offending value as compact JSON, which the next case shows
    // is not cut short.
    EXPECT_STREQ(e.what(), "Expected tolvo.Str (data: null)");
    EXPECT_EQ(e.msg(), "Expected tolvo.Str");
    EXPECT_EQ(e.data(), tolvo::Null());
  }
  try {
    Value(Obj{{"k", Arr{Str("long text kept whole")}}}).num();
    FAIL();
  } catch (const tolvo::InvalidData& e) {
    EXPECT_STREQ(e.what(), R"(Expected tolvo.Num (data: {"k":["long text kept whole"]}))");
  }
  EXPECT_THROW(Str("s").arr(), tolvo::InvalidData);
}

TEST(Value, SelectionByKey) {
  const Value v = Obj{{"a", Num(1)}};
  EXPECT_EQ(v("a"), Num(1));
  EXPECT_EQ(tolvo::StringSelector{"a"}.apply(v), Num(1));
  try {
    // A missing key raises an error instead of giving null, and FAIL catches the case where
    // nothing is thrown.
    v("k");
    FAIL();
  } catch (const vestrel::core::NoSuchElementError& e) {
    EXPECT_STREQ(e.what(), "key not found: k");
  }
}

// Records the visits it gets, as text.
class Recorder final : public tolvo::JsVisitor {
 public:
  // Each visit appends its name, then @ and the index it got. Its result is that same name as a
  // std::string, which the array and object visitors cast back when a child's result reaches them;
  // a visit returning another type would make the any_cast throw.
  std::vector<std::string> log;
  std::any visitNull(int i) override { return note("null", i); }
  std::any visitTrue(int i) override { return note("true", i); }
  std::any visitFalse(int i) override { return note("false", i); }
  std::any visitString(std::optional<std::string_view> s, int i) override { return note("str " + std::string(*s), i); }
  std::any visitFloat64(double d, int i) override { return note("num " + std::to_string(d), i); }
  std::unique_ptr<vestrel::core::ArrVisitor> visitArray(int length, int i) override {
    note("arr " + std::to_string(length), i);
    // Arr is the nested struct below, which hides tolvo::Arr inside this class. It keeps a
    // reference, so the recorder must outlive it.
    return std::make_unique<Arr>(*this);
  }
  std::unique_ptr<vestrel::core::ObjVisitor> visitJsonableObject(int length, int i) override {
    note("obj " + std::to_string(length), i);
    return std::make_unique<Obj>(*this);
  }

 private:
  std::any note(const std::string& s, int i) {
    log.push_back(s + "@" + std::to_string(i));
    return s;
  }
  struct Arr final : vestrel::core::ArrVisitor {
    explicit Arr(Recorder& r) : r(r) {}
    Recorder& r;
    Visitor& subVisitor() override { return r; }
    void visitValue(std::any v, int i) override { r.note("value " + std::any_cast<std::string>(v), i); }
    std::any visitEnd(int i) override { return r.note("end", i); }
  };
  struct Obj final : vestrel::core::ObjVisitor {
    explicit Obj(Recorder& r) : r(r) {}
    Recorder& r;
    Visitor& subVisitor() override { return r; }
    Visitor& visitKey(int i) override {
      r.note("key", i);
      return r;
    }
    // No index comes with this call, so -1 is logged.
    void visitKeyValue(std::any k) override { r.note("keyvalue " + std::any_cast<std::string>(k), -1); }
    void visitValue(std::any v, int i) override { r.note("value " + std::any_cast<std::string>(v), i); }
    std::any visitEnd(int i) override { return r.note("end", i); }
  };
};

TEST(Value, TransformWalksInVisitorOrder) {
  Recorder empty;
  Arr{}.transform(empty);
  EXPECT_EQ(empty.log, (std::vector<std::string>{"arr 0@-1", "end@-1"}));

  Recorder r;
  Value(Obj{{"k", Arr{tolvo::True(), Num(2)}}}).transform(r);
  // A child is visited first and its result is then handed to the parent, so true comes before
  // value true. A container's result is what its visitEnd returned, hence value end for the inner
  // array.
  EXPECT_EQ(r.log, (std::vector<std::string>{"obj 1@-1", "key@-1", "str k@-1", "keyvalue str k@-1", "arr 2@-1",
                                             "true@-1", "value true@-1", "num 2.000000@-1", "value num 2.000000@-1",
                                             "end@-1", "value end@-1", "end@-1"}));
}

TEST(Value, CompanionBuildsValuesFromVisits) {
  const Value v = Obj{{"a", Arr{Num(1), Str("x"), tolvo::Null()}}, {"b", Obj{{"c", tolvo::False()}}}};
  const Value copy = std::any_cast<Value>(v.transform(Value::companion()));
  EXPECT_EQ(copy, v);
  // Equality would accept a changed key order, so the texts are compared too.
  EXPECT_EQ(copy.render(), v.render());
  EXPECT_EQ(std::any_cast<Value>(Value::companion().transform(v, Value::companion())), v);
}

TEST(Value, RecordViewAndBytes) {
  EXPECT_EQ(Value(Obj{}).productPrefix(), "Obj");
  EXPECT_EQ(Value(tolvo::True()).productPrefix(), "True");
  // True carries no data, so it has no elements; a number or string has one, which makes index 1
  // the first one out of range.
  EXPECT_EQ(Value(tolvo::True()).productArity(), 0);
  EXPECT_EQ(Num(1).productArity(), 1);
  EXPECT_EQ(std::any_cast<double>(Num(1.5).productElement(0)), 1.5);
  try {
    Str("s").productElement(1);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "1");
  }
  EXPECT_FALSE(tolvo::Bool(tolvo::False()).value());
  std::ostringstream out;
  Value(Arr{Num(1)}).writeBytesTo(out);
  EXPECT_EQ(out.str(), "[1]");
}

}  // namespace
