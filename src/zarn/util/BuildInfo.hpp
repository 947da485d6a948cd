#pragma once
// Build information of the build tool (read by the option set's version banner).

#include <string>

namespace zarn::util {

struct BuildInfo {
  static const std::string& zarnBinPlatform();
  static const std::string& zarnVersion();
  static const std::string& engineJavaRelease();
  static const std::string& engineCompilerVersion();
  static const std::string& engineTestRunnerVersion();
};

}  // namespace zarn::util
