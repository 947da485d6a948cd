// The insertion-ordered map: order, replacement in place, absent keys and values, equality, iteration.

#include "vestrel/core/LinkedHashMap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

namespace {

using vestrel::core::LinkedHashMap;

// Collects the keys in iteration order, which is what the order checks compare.
std::vector<std::string> keys(const LinkedHashMap<std::string, int>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

TEST(LinkedHashMap, KeepsFirstInsertionOrderAndReplacesInPlace) {
  LinkedHashMap<std::string, int> m;
  // put returns the value it replaced, or std::nullopt for a new key.
  EXPECT_EQ(m.put("a", 1), std::nullopt);
  EXPECT_EQ(m.put("b", 2), std::nullopt);
  EXPECT_EQ(m.put("a", 3), std::optional<int>(1));
  EXPECT_EQ(m.size(), 2);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.apply("a"), 3);
  m += {"c", 4};
  m.update("b", 5);
  m.addOne({"d", 6}).addOne({"e", 7});
  EXPECT_EQ(m.toString(), std::string("Map(a -> 3, b -> 5, c -> 4, d -> 6, e -> 7)"));
  EXPECT_EQ((LinkedHashMap<std::string, int>().toString()), "Map()");
}

TEST(LinkedHashMap, LookupsOfMissingKeys) {
  LinkedHashMap<std::string, int> m;
  m.put("a", 1);
  EXPECT_EQ(m.get("zz"), std::nullopt);
  EXPECT_FALSE(m.contains("zz"));
  EXPECT_FALSE(m.isDefinedAt("zz"));
  EXPECT_EQ(m.getOrElse("zz", 9), 9);
  EXPECT_EQ(m.getOrElse("a", [] { return 9; }), 1);
  // The function gets the missing key itself: zz has 2 characters.
  EXPECT_EQ(m.applyOrElse("zz", [](const std::string& k) { return static_cast<int>(k.size()); }), 2);
  try {
    m.apply("zz");
    FAIL();
  } catch (const vestrel::core::NoSuchElementError& e) {
    EXPECT_STREQ(e.what(), "key not found: zz");
  }
  // None of the lookups above inserts an entry, unlike operator[] of std::map.
  EXPECT_EQ(m.size(), 1);
}

TEST(LinkedHashMap, RefusesAbsentKeysAndHidesAbsentValues) {
  // Optional key and value types let the test pass absent ones.
  LinkedHashMap<std::optional<std::string>, std::optional<int>> m;
  m.put(std::string("a"), 1);
  try {
    m.put(std::nullopt, 2);
    FAIL();
  } catch (const vestrel::core::NullKeyError& e) {
    EXPECT_STREQ(e.what(), "null keys are not allowed");
  }
  EXPECT_EQ(m.size(), 1);
  // Looking up an absent key is an ordinary miss; putting one is what raises NullKeyError.
  EXPECT_THROW(m.apply(std::nullopt), vestrel::core::NoSuchElementError);
  try {
    m.apply(std::nullopt);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "key not found: null");
  }

  // std::nullopt here means that the key was new. The entry then counts in size() and is visited
  // by foreachEntry, yet get and contains treat it as missing.
  EXPECT_EQ(m.put(std::string("v"), std::nullopt), std::nullopt);
  EXPECT_EQ(m.size(), 2);
  EXPECT_EQ(m.get(std::string("v")), std::nullopt);
  EXPECT_FALSE(m.contains(std::string("v")));
  int visited = 0;
  m.foreachEntry([&](const auto&, const auto&) { ++visited; });
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(m.put(std::string("v"), 5), std::nullopt);  // the previous value was absent
  EXPECT_EQ(m.toString(), "Map(a -> 1, v -> 5)");
}

TEST(LinkedHashMap, EqualityAndHashIgnoreOrder) {
  LinkedHashMap<std::string, int> ab, ba;
  ab.put("a", 1);
  ab.put("b", 2);
  ba.put("b", 2);
  ba.put("a", 1);
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(ab.hashCode(), ba.hashCode());
  // The texts follow the insertion order, so they differ though the maps are equal.
  EXPECT_NE(ab.toString(), ba.toString());
  ba.put("a", 3);
  EXPECT_FALSE(ab == ba);
  // A copy with one more entry: equality must not stop at the entries of the smaller map.
  LinkedHashMap<std::string, int> bigger = ab;
  bigger.put("c", 0);
  EXPECT_FALSE(ab == bigger);
}

TEST(LinkedHashMap, IteratorFailsAfterAKeyIsAdded) {
  LinkedHashMap<std::string, int> m;
  m.put("a", 1);
  m.put("b", 2);
  auto it = m.iterator();
  EXPECT_TRUE(it.hasNext());
  EXPECT_EQ(it.next().first, "a");
  m.put("a", 10);  // replacing a value is no change of keys
  EXPECT_EQ(it.next().second, 2);
  EXPECT_FALSE(it.hasNext());
  // Past the end next() throws, so hasNext() must be asked first.
  EXPECT_THROW(it.next(), vestrel::core::NoSuchElementError);

  // The iterator is made before the new key, so its next step finds the change and throws. The
  // same holds for begin(), where dereferencing throws.
  auto late = m.iterator();
  m.put("c", 3);
  EXPECT_THROW(late.next(), vestrel::core::ConcurrentModificationError);
  auto rangeIt = m.begin();
  m.put("d", 4);
  EXPECT_THROW(*rangeIt, vestrel::core::ConcurrentModificationError);
  EXPECT_EQ(m.iterator().toString(), "<iterator>");
}

TEST(LinkedHashMap, IsAStandardRangeInInsertionOrder) {
  LinkedHashMap<std::string, int> m;
  // Counting down makes the insertion order the reverse of the sorted order, so a map that sorted
  // its keys would fail.
  for (int i = 5; i > 0; --i) m.put("k" + std::to_string(i), i);
  static_assert(std::ranges::forward_range<LinkedHashMap<std::string, int>>);
  // Range algorithms rather than views: clang 14 cannot compile the views of libstdc++ 12.
  std::vector<int> values;
  std::ranges::transform(m, std::back_inserter(values), [](const auto& p) { return p.second; });
  EXPECT_EQ(values, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(std::ranges::count_if(m, [](const auto& p) { return p.second % 2 == 1; }), 3);
  EXPECT_TRUE(m.nonEmpty());
  // knownSize stays at -1 although size() can count the entries.
  EXPECT_EQ(m.knownSize(), -1);
}

}  // namespace
