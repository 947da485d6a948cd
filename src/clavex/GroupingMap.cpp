/*
 * Keeps the token lists in a plain vector that is searched from the front, so a lookup takes
 * linear time. The constructor adds through append as well, which keeps each signature unique;
 * equality and hashing rely on that.
 */
#include "clavex/GroupingMap.hpp"

#include "clavex/TextForm.hpp"

namespace clavex {

GroupingMap::GroupingMap(std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    // Entries with the same signature merge, and one with an empty list leaves no trace, so
    // contains is false for it.
    for (const std::string& text : e.second) append(e.first, text);
  }
}

const std::vector<std::string>* GroupingMap::find(const ArgSig& sig) const {
  for (const Entry& e : entries_) {
    if (e.first == sig) return &e.second;
  }
  return nullptr;
}

void GroupingMap::append(const ArgSig& sig, std::string text) {
  for (Entry& e : entries_) {
    if (e.first == sig) {
      e.second.push_back(std::move(text));
      return;
    }
  }
  entries_.push_back({sig, {std::move(text)}});
}

bool GroupingMap::operator==(const GroupingMap& other) const {
  // With equal sizes and unique signatures, looking up one side's entries in the other is enough.
  if (entries_.size() != other.entries_.size()) return false;
  for (const Entry& e : entries_) {
    const std::vector<std::string>* theirs = other.find(e.first);
    if (!theirs || *theirs != e.second) return false;
  }
  return true;
}

std::size_t GroupingMap::hash() const {
  std::size_t h = 0;  // a sum, so that the order of the entries does not matter
  for (const Entry& e : entries_) {
    std::size_t eh = e.first.hash();
    // Token order within a list does count, as in operator==.
    for (const std::string& t : e.second) eh = eh * 31 + std::hash<std::string>()(t);
    h += eh;
  }
  return h;
}

std::string GroupingMap::toString() const {
  std::string out = "{";
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i) out += ",";
    out += entries_[i].first.toString() + "=" + textOf(entries_[i].second);
  }
  return out + "}";
}

}  // namespace clavex
