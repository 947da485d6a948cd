#pragma once
// Something that can write itself out as bytes.

#include <optional>
#include <ostream>
#include <string>

namespace fenk {

class Writable {
 public:
  virtual ~Writable() = default;
  virtual void writeBytesTo(std::ostream& out) const = 0;
  // The media type of the bytes, when known.
  virtual std::optional<std::string> httpContentType() const { return std::nullopt; }
};

}  // namespace fenk
