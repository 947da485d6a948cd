/*
 * Hashes, prints and exposes a block list by delegating to each block in order.
 */
#include "fenk/ByteData.hpp"

#include <stdexcept>

namespace fenk {

std::size_t ByteData::Chunks::hashCode() const {
  std::size_t h = std::hash<std::string>{}("Chunks");
  // Multiplying by 31 makes block order count, as it does for equality.
  for (const auto& block : chunks) h = h * 31 + block.hashCode();
  return h;
}

std::string ByteData::Chunks::toString() const {
  std::string text = "Chunks(List(";
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) text += ", ";
    text += chunks[i].toString();
  }
  return text + "))";
}

// The reference points into this record and must not outlive it.
const std::vector<Bytes>& ByteData::Chunks::productElement(int index) const {
  if (index != 0) throw std::out_of_range(std::to_string(index));
  return chunks;
}

}  // namespace fenk
