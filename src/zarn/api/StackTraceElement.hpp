#pragma once
// One frame of a stack trace: the declaring class, the method, the file (when known) and the line. Frames
// carry no class-loader or module names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zarn::api {

struct StackTraceElement {
  std::string declaringClass;
  std::string methodName;
  std::optional<std::string> fileName;
  std::int32_t lineNumber = 0;

  bool operator==(const StackTraceElement&) const = default;
  // "declaringClass.methodName(fileName:lineNumber)", or "(Unknown Source)" without a file.
  std::string toString() const {
    std::string text = declaringClass + "." + methodName + "(";
    if (!fileName) return text + "Unknown Source)";
    text += *fileName;
    if (lineNumber >= 0) text += ":" + std::to_string(lineNumber);
    return text + ")";
  }
};

}  // namespace zarn::api
