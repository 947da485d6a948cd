// The JSON text renderer: whole outputs of nested values in compact and indented form, numbers, escaping
// and the pending marks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "tolvo/StringRenderer.hpp"
#include "tolvo/Value.hpp"

namespace {

using tolvo::Arr;
using tolvo::Num;
using tolvo::Obj;
using tolvo::Str;
using tolvo::Value;

// The input holds a real newline; in the expected texts it appears as a backslash and an n.
// Compact text has no spaces, while the indented form also puts one after the colon.
TEST(Renderer, WorkedExampleInBothForms) {
  const Value v = Obj{{"a", Num(1)}, {"b", Arr{tolvo::True(), tolvo::Null(), Str("x\ny")}}};
  EXPECT_EQ(v.render(), R"({"a":1,"b":[true,null,"x\ny"]})");
  EXPECT_EQ(v.render(2),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    true,\n"
            "    null,\n"
            "    \"x\\ny\"\n"
            "  ]\n"
            "}");
  EXPECT_EQ(v.toString(), v.render(-1, false));
}

TEST(Renderer, NestedValuesWithEmptyContainers) {
  // An array holding one array is built with Arr::apply: clang reads Arr{Arr{}} as a copy of the inner one.
  const Value v = Obj{
      {"empty", Obj{}},
      {"list", Arr{Arr{}, Obj{{"k", Arr{Num(1.5), Num(-2)}}}, Arr::apply(Arr{})}},
      {"s", Str("t")},
  };
  EXPECT_EQ(v.render(), R"({"empty":{},"list":[[],{"k":[1.5,-2]},[[]]],"s":"t"})");
  EXPECT_EQ(v.render(4),
            "{\n"
            "    \"empty\": {},\n"
            "    \"list\": [\n"
            "        [],\n"
            "        {\n"
            "            \"k\": [\n"
            "                1.5,\n"
            "                -2\n"
            "            ]\n"
            "        },\n"
            "        [\n"
            "            []\n"
            "        ]\n"
            "    ],\n"
            "    \"s\": \"t\"\n"
            "}");
  // An indent of 0 is not compact: the line breaks and the space after the colon stay, just
  // without leading spaces.
  EXPECT_EQ(v.render(0), "{\n\"empty\": {},\n\"list\": [\n[],\n{\n\"k\": [\n1.5,\n-2\n]\n},\n[\n[]\n]\n],\n\"s\": \"t\"\n}");
}

TEST(Renderer, EmptyContainersAndLeavesAtTopLevel) {
  for (int indent : {-1, 0, 2}) {
    EXPECT_EQ(Arr{}.render(indent), "[]");
    EXPECT_EQ(Obj{}.render(indent), "{}");
    EXPECT_EQ(tolvo::Null().render(indent), "null");
    EXPECT_EQ(tolvo::False().render(indent), "false");
  }
  EXPECT_EQ(Arr::apply(Arr{}).render(2), "[\n  []\n]");
}

TEST(Renderer, NumbersAsIntegersOrShortestForm) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole numbers in the 64-bit integer range are written without a point, and -0.0 loses its
  // sign. The literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold, so it is already
  // 9007199254740992 before rendering. 2^63 comes out as the largest 64-bit integer, one less than
  // its value, while 1.0e19 lies beyond the range and takes the shortest decimal form. JSON has no
  // infinities or NaN, so they become strings.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {-0.0, "0"},
      {2147483647.0, "2147483647"},
      {-2147483648.0, "-2147483648"},
      {2147483648.0, "2147483648"},
      {-2147483649.0, "-2147483649"},
      {1.0e18, "1000000000000000000"},
      {9007199254740993.0, "9007199254740992"},
      {9223372036854775808.0, "9223372036854775807"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {1.0e19, "1.0E19"},
      {-1.0e19, "-1.0E19"},
      {0.1, "0.1"},
      {100.5, "100.5"},
      {12345678.5, "1.23456785E7"},
      {0.001, "0.001"},
      {1.0e-4, "1.0E-4"},
      {std::numeric_limits<double>::denorm_min(), "4.9E-324"},
      {inf, "\"Infinity\""},
      {-inf, "\"-Infinity\""},
      {std::nan(""), "\"NaN\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Num(c.value).render(), c.text) << c.text;
  EXPECT_EQ((Arr{Num(0.5), Num(inf), Num(7)}.render()), R"([0.5,"Infinity",7])");

  tolvo::StringRenderer r;
  // The smallest 32-bit integer has no positive counterpart of the same width, so a writer that
  // first negates its argument would go wrong here.
  r.visitInt32(std::numeric_limits<std::int32_t>::min(), -1);
  EXPECT_EQ(r.output(), "-2147483648");
}

TEST(Renderer, EscapesStrings) {
  // Without escapeUnicode, text beyond ASCII stays UTF-8; control characters below 0x20 are
  // escaped either way, and 0x7f is not. A code point above 0xFFFF takes a surrogate pair: 0x1F600
  // - 0x10000 = 0xF600, whose upper ten bits give 0xD800 + 0x3D = 0xD83D and lower ten 0xDC00 +
  // 0x200 = 0xDE00. The byte 0xff is not valid UTF-8 and turns into U+FFFD.
  const struct {
    const char* in;
    const char* plain;
    const char* escaped;  // with escapeUnicode
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"\x01\x1f", R"("\u0001\u001f")", R"("\u0001\u001f")"},
      {"/\x7f", "\"/\x7f\"", "\"/\x7f\""},
      {"caf\u00e9", "\"caf\u00e9\"", R"("caf\u00e9")"},
      {"\u20ac1", "\"\u20ac1\"", R"("\u20ac1")"},
      {"\U0001F600", "\"\U0001F600\"", R"("\ud83d\ude00")"},
      {"x\xffy", "\"x\uFFFDy\"", R"("x\ufffdy")"},
      {"", "\"\"", "\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Str(c.in).render(), c.plain) << c.in;
    EXPECT_EQ(Str(c.in).render(-1, true), c.escaped) << c.in;
  }
  EXPECT_EQ((Obj{{"k\"\u00e9", Str("v")}}.render(-1, true)), R"({"k\"\u00e9":"v"})");
  EXPECT_EQ((Obj{{"k\"", Str("v")}}.render(2)), "{\n  \"k\\\"\": \"v\"\n}");
}

TEST(Renderer, LongTextsReachTheSinkWholeAndInOrder) {
  tolvo::Elements items;
  std::string expected = "[";
  for (int i = 0; i < 500; ++i) {
    // The zero to six x's vary the item lengths, so item borders do not fall at a regular distance
    // in the text.
    const std::string s = "item-" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), 'x');
    items.push_back(Str(s));
    expected += (i ? ",\"" : "\"") + s + "\"";
  }
  expected += "]";
  EXPECT_EQ(Arr(items).render(), expected);
  const std::string big(5000, 'q');
  EXPECT_EQ((Obj{{"a", Arr{Str(big), Str(big)}}, {"b", Num(2)}}.render()),
            "{\"a\":[\"" + big + "\",\"" + big + "\"],\"b\":2}");
}

TEST(Renderer, AbsentStringRendersAsNull) {
  tolvo::StringRenderer r(2);
  // The visitors are driven by hand, in the order the protocol needs: each element's result goes
  // to visitValue before the next element starts, and visitEnd writes the closing bracket.
  auto arr = r.visitArray(2, -1);
  arr->visitValue(arr->subVisitor().visitString(std::nullopt, -1), -1);
  arr->visitValue(arr->subVisitor().visitString("s", -1), -1);
  arr->visitEnd(-1);
  EXPECT_EQ(r.output(), "[\n  null,\n  \"s\"\n]");
}

TEST(Renderer, ObjectWithoutJsonableKeysBecomesArrayOfPairs) {
  tolvo::StringRenderer r;
  // The false says that the keys are not fit for JSON object names, so each entry becomes a
  // two-element array. The key, visitKeyValue and the value follow in that order for each pair.
  auto obj = r.visitObject(2, false, -1);
  for (int i = 1; i <= 2; ++i) {
    auto& keyVisitor = obj->visitKey(-1);
    obj->visitKeyValue(keyVisitor.visitFloat64(i, -1));
    const std::string value = i == 1 ? "v1" : "v2";
    obj->visitValue(obj->subVisitor().visitString(value, -1), -1);
  }
  obj->visitEnd(-1);
  EXPECT_EQ(r.output(), R"([[1,"v1"],[2,"v2"]])");
}

TEST(Renderer, AnIndentOutsideTheContractIsRefused) {
  const Value nested = Arr{Arr{Num(1)}, Obj{{"a", Num(2)}}};
  // -1 is missing here because it is the valid mark for compact text. ADD_FAILURE records a
  // missing exception and goes on to the next indent.
  for (int indent : {-2, -1000, std::numeric_limits<int>::min()}) {
    try {
      nested.render(indent);
      ADD_FAILURE() << indent;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), "Invalid JSON indent " + std::to_string(indent) +
                              ": -1 for compact text, else 0 or more spaces per nesting level");
    }
    EXPECT_THROW(tolvo::StringRenderer(indent, false), std::invalid_argument);
  }
  // An indent so large that the spaces would overflow the buffer's 32-bit count.
  const int huge = std::numeric_limits<int>::max();
  EXPECT_THROW(nested.render(huge), std::length_error);
  EXPECT_THROW(Arr{Num(1)}.render(huge), std::length_error);
  // One level of nesting alone asks for 2^30 spaces.
  EXPECT_THROW(Arr{Num(1)}.render(1 << 30), std::length_error);
  // Nothing is indented: every indent of 0 or more is fine.
  EXPECT_EQ(Num(1).render(huge), "1");
  EXPECT_EQ(Arr{}.render(huge), "[]");
  EXPECT_EQ(nested.render(0), "[\n[\n1\n],\n{\n\"a\": 2\n}\n]");
}

TEST(Renderer, StringRendererIsARecordOfItsSettings) {
  EXPECT_EQ(tolvo::StringRenderer().toString(), "StringRenderer(-1,false)");
  EXPECT_EQ(tolvo::StringRenderer(2, true).toString(), "StringRenderer(2,true)");
  EXPECT_TRUE(tolvo::StringRenderer(2, true) == tolvo::StringRenderer(2, true));
  EXPECT_FALSE(tolvo::StringRenderer(2, true) == tolvo::StringRenderer(2, false));
  // Equal settings must give equal hashes; differing ones may collide, so nothing is said about
  // them.
  EXPECT_EQ(tolvo::StringRenderer(3, false).hashCode(), tolvo::StringRenderer(3, false).hashCode());
  EXPECT_EQ(tolvo::StringRenderer::companionName(), "StringRenderer");
}

}  // namespace
