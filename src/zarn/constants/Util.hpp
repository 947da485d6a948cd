#pragma once
// Facts about the host shared by the client side, each computed once per process.

#include <string>

namespace zarn::constants {

struct Util {
  // True when standard input and standard output are both terminals.
  static bool hasConsole();
  // The operating-system name (the process property os.name), lower-cased.
  static const std::string& lowerCaseOsName();
  static bool isWindows();
  static bool isLinux();
};

}  // namespace zarn::constants
