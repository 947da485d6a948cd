#pragma once
// The tokens that grouping assigned to each signature. A signature appears once at least one token was assigned
// to it; entries keep the order in which their signatures first received a token. Compared as a map: two
// groupings are equal when they hold the same signatures with the same token lists, whatever the order.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "clavex/ArgSig.hpp"

namespace clavex {

class GroupingMap {
 public:
  using Entry = std::pair<ArgSig, std::vector<std::string>>;

  GroupingMap() = default;
  GroupingMap(std::initializer_list<Entry> entries);

  // The tokens of a signature, or null when it has none.
  const std::vector<std::string>* find(const ArgSig& sig) const;
  bool contains(const ArgSig& sig) const { return find(sig) != nullptr; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  bool operator==(const GroupingMap& other) const;
  std::size_t hash() const;
  std::string toString() const;

 private:
  friend struct Util;  // Util::appendMap is the one way to add a token
  void append(const ArgSig& sig, std::string text);

  std::vector<Entry> entries_;
};

}  // namespace clavex
