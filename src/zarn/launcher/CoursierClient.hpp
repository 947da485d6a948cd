#pragma once
// The launcher's calls into the resolution layer: the engine's class path, a Java runtime, and the
// network proxy set-up.

#include <optional>
#include <string>
#include <vector>

namespace zarn::launcher {

struct CoursierClient {
  // The local jar paths of the engine artifact and its dependencies, in class-path order.
  static std::vector<std::string> resolveZarnDaemon();
  // The home folder of a Java runtime for the JVM id, installed first when missing.
  static std::string resolveJavaHome(const std::string& jvmId, const std::optional<std::string>& indexVersion);
  // Applies the user's proxy settings to every later download of the process.
  static void proxySetup();
};

}  // namespace zarn::launcher
