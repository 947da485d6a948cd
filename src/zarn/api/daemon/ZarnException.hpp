#pragma once
// The build tool's own error kind: where the launcher catches it, only its message is shown.

#include <stdexcept>
#include <string>

namespace zarn::api::daemon {

class ZarnException final : public std::runtime_error {
 public:
  explicit ZarnException(const std::string& message) : std::runtime_error(message) {}
};

// True exactly when the error is a ZarnException: a wrapper around one does not count.
bool isZarnException(const std::exception& e);

}  // namespace zarn::api::daemon
