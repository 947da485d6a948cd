#pragma once
// Build information of the launcher's client side.

#include <string>

namespace zarn::client {

struct BuildInfo {
  static const std::string& defaultJvmVersion();  // the JVM id used when the project names none
  static const std::string& zarnVersion();
};

// Versions of the launcher's dependencies.
struct Versions {
  static const std::string& coursierJvmIndexVersion();  // the JVM index version used when none is set
  static const std::string& jlineNativeVersion();       // the terminal native library's version
};

}  // namespace zarn::client
