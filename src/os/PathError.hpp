#pragma once
// The errors of the path model. All are of the invalid-argument kind.

#include <stdexcept>
#include <string>

namespace os {

// A text that is not a path of the host file system (it contains the NUL character).
class InvalidPathError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct PathError {
  // A path whose ".." steps would take it above the root directory.
  class AbsolutePathOutsideRoot final : public std::invalid_argument {
   public:
    AbsolutePathOutsideRoot()
        : std::invalid_argument("The path created has enough ..s that it would start outside the root directory") {}
    static const char* recordName() { return "AbsolutePathOutsideRoot"; }
  };
};

// A broken precondition: "requirement failed: " + the detail.
class RequirementError : public std::invalid_argument {
 public:
  explicit RequirementError(const std::string& detail) : std::invalid_argument("requirement failed: " + detail) {}
};

}  // namespace os
