#pragma once
// The failure of a reader that is handed a visit it cannot take (for example a number where it expects a
// string), or a value it cannot convert.

#include <stdexcept>
#include <string>

namespace vestrel::core {

class Abort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vestrel::core
