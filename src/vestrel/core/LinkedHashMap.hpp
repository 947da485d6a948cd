#pragma once
// A mutable map that remembers the order in which its keys were first inserted and refuses absent keys.
// Entries are only added or replaced, never removed. Iteration follows the insertion order; equality and
// hash ignore it. Not safe for concurrent use while it is being changed.
//
// Beyond its own operations the map is a standard forward range of (key, value) pairs, so the general
// collection operations (searching, folding, copying, filtering, mapping, ...) are those of <algorithm>
// and <ranges> over it, in insertion order.

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vestrel/core/Traits.hpp"

namespace vestrel::core {

// A keyed lookup of a missing key, or a step of an iterator past its end.
class NoSuchElementError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// An iterator stepped after a new key was added to its map behind its back.
class ConcurrentModificationError : public std::runtime_error {
 public:
  ConcurrentModificationError() : std::runtime_error("the map gained a key while it was being iterated") {}
};

// An absent key was to be stored.
class NullKeyError : public std::invalid_argument {
 public:
  NullKeyError() : std::invalid_argument("null keys are not allowed") {}
};

template <typename K, typename V>
class LinkedHashMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<K, V>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return map_->entryAt(pos_, keysSeen_); }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++pos_;
      return *this;
    }
    const_iterator operator++(int) {
      auto before = *this;
      ++pos_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return pos_ == other.pos_; }

   private:
    friend class LinkedHashMap;
    const_iterator(const LinkedHashMap* map, std::size_t pos) : map_(map), pos_(pos), keysSeen_(map->entries_.size()) {}
    const LinkedHashMap* map_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t keysSeen_ = 0;
  };

  // A one-pass iterator over the entries in insertion order.
  class Iterator {
   public:
    bool hasNext() const {
      check();
      return pos_ < map_->entries_.size();
    }
    const value_type& next() {
      check();
      if (pos_ >= map_->entries_.size()) throw NoSuchElementError("next on empty iterator");
      return map_->entries_[pos_++];
    }
    int knownSize() const { return -1; }
    std::string toString() const { return "<iterator>"; }

   private:
    friend class LinkedHashMap;
    explicit Iterator(const LinkedHashMap* map) : map_(map), keysSeen_(map->entries_.size()) {}
    void check() const {
      if (map_->entries_.size() != keysSeen_) throw ConcurrentModificationError();
    }
    const LinkedHashMap* map_;
    std::size_t pos_ = 0;
    std::size_t keysSeen_;
  };

  LinkedHashMap() = default;

  // Stores the pair; the result is the key's previous value, or nothing when the key was new (or its value
  // was absent).
  std::optional<V> put(K key, V value) { return put_(std::move(key), std::move(value)); }
  LinkedHashMap& addOne(std::pair<K, V> pair) {
    put_(std::move(pair.first), std::move(pair.second));
    return *this;
  }
  LinkedHashMap& operator+=(std::pair<K, V> pair) { return addOne(std::move(pair)); }
  void update(K key, V value) { put_(std::move(key), std::move(value)); }

  // The value stored under the key; nothing when the key is missing or its value is absent.
  std::optional<V> get(const K& key) const {
    const V* found = find(key);
    return found ? std::optional<V>(*found) : std::nullopt;
  }
  // The same as get, without a copy: null when get gives nothing.
  const V* find(const K& key) const {
    if (isAbsent(key)) return nullptr;
    auto it = index_.find(key);
    if (it == index_.end() || isAbsent(entries_[it->second].second)) return nullptr;
    return &entries_[it->second].second;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  bool isDefinedAt(const K& key) const { return contains(key); }
  const V& apply(const K& key) const {
    const V* found = find(key);
    if (!found) default_(key);
    return *found;
  }
  [[noreturn]] void default_(const K& key) const { throw NoSuchElementError("key not found: " + textOf(key)); }
  template <typename F>
  V getOrElse(const K& key, F&& fallback) const {
    const V* found = find(key);
    if (found) return *found;
    if constexpr (std::is_invocable_v<F>) {
      return std::forward<F>(fallback)();
    } else {
      return std::forward<F>(fallback);
    }
  }
  template <typename F>
  V applyOrElse(const K& key, F&& fallback) const {
    const V* found = find(key);
    return found ? *found : std::forward<F>(fallback)(key);
  }

  int size() const { return static_cast<int>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  bool nonEmpty() const { return !entries_.empty(); }
  int knownSize() const { return -1; }

  Iterator iterator() const { return Iterator(this); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, entries_.size()); }
  template <typename F>
  void foreach(F&& fn) const {
    for (const auto& pair : *this) fn(pair);
  }
  template <typename F>
  void foreachEntry(F&& fn) const {
    for (const auto& [key, value] : *this) fn(key, value);
  }

  // Same entries, in any order; an absent value equals only an absent value.
  bool operator==(const LinkedHashMap& other) const {
    if (this == &other) return true;
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& [key, value] : entries_) {
      auto it = other.index_.find(key);
      if (it == other.index_.end()) return false;
      const V& theirs = other.entries_[it->second].second;
      if (isAbsent(value) || isAbsent(theirs)) {
        if (isAbsent(value) != isAbsent(theirs)) return false;
      } else if (!(value == theirs)) {
        return false;
      }
    }
    return true;
  }
  bool canEqual(const LinkedHashMap&) const { return true; }

  // Independent of the order of the entries.
  std::size_t hashCode() const {
    std::size_t h = 0x4D6170;  // "Map"
    for (const auto& [key, value] : entries_) {
      h += mixHash(hashOf(key), isAbsent(value) ? 0 : hashOf(value));
    }
    return h;
  }

  std::string toString() const {
    std::string text = "Map(";
    bool first = true;
    for (const auto& [key, value] : entries_) {
      if (!first) text += ", ";
      first = false;
      text += textOf(key);
      text += " -> ";
      text += textOf(value);
    }
    return text + ")";
  }
  static std::string className() { return "Map"; }
  static std::string stringPrefix() { return "Map"; }

  // The map serves as its own builder.
  LinkedHashMap& result() { return *this; }
  LinkedHashMap& coll() { return *this; }
  void sizeHint(int) {}

 private:
  // The one path by which entries are stored.
  std::optional<V> put_(K key, V value) {
    if (isAbsent(key)) throw NullKeyError();
    auto it = index_.find(key);
    if (it == index_.end()) {
      index_.emplace(key, entries_.size());
      entries_.emplace_back(std::move(key), std::move(value));
      return std::nullopt;
    }
    V& slot = entries_[it->second].second;
    std::optional<V> previous = isAbsent(slot) ? std::nullopt : std::optional<V>(std::move(slot));
    slot = std::move(value);
    return previous;
  }

  const value_type& entryAt(std::size_t pos, std::size_t keysSeen) const {
    if (entries_.size() != keysSeen) throw ConcurrentModificationError();
    if (pos >= entries_.size()) throw NoSuchElementError("next on empty iterator");
    return entries_[pos];
  }

  std::vector<value_type> entries_;  // in insertion order
  struct KeyHash {
    std::size_t operator()(const K& key) const { return hashOf(key); }
  };
  std::unordered_map<K, std::size_t, KeyHash> index_;  // key -> position in entries_
};

}  // namespace vestrel::core
