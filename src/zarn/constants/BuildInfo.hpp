#pragma once
// Build information shared by the launcher and the engine.

#include <string>

namespace zarn::constants {

struct BuildInfo {
  static const std::string& coursierJvmIndexVersion();
  static const std::string& zarnBinPlatform();
  static const std::string& zarnDocUrl();
  static const std::string& zarnVersion();
};

}  // namespace zarn::constants
