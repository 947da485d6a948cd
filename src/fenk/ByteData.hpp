#pragma once
// Ordered lists of byte blocks.

#include <cstddef>
#include <string>
#include <vector>

#include "fenk/Bytes.hpp"

namespace fenk {

struct ByteData {
  // An ordered list of blocks, as a record of one field.
  struct Chunks {
    std::vector<Bytes> chunks;

    bool operator==(const Chunks&) const = default;
    std::size_t hashCode() const;
    // "Chunks(List(" + the blocks' texts separated by ", " + "))".
    std::string toString() const;

    static constexpr int productArity() { return 1; }
    static std::string productPrefix() { return "Chunks"; }
    // Field 0 is the list of blocks; any other index fails with std::out_of_range.
    const std::vector<Bytes>& productElement(int index) const;
  };
};

}  // namespace fenk
