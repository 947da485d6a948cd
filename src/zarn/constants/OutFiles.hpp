#pragma once
// The output folders of a project and the names of what the launcher and the engine keep in them.
// The environment is read once per process, at the first use.

#include <optional>
#include <string>
#include <vector>

namespace zarn::constants {

enum class OutFolderMode { REGULAR = 0, BSP = 1 };

struct OutFolderModes {
  static std::vector<OutFolderMode> values() { return {OutFolderMode::REGULAR, OutFolderMode::BSP}; }
  // "REGULAR" or "BSP".
  static std::string name(OutFolderMode mode);
  // The name in lower case, as the engine receives it: "regular" or "bsp".
  static std::string word(OutFolderMode mode);
};

struct OutFiles1 {
  std::optional<std::string> envOutOrNull;
  std::optional<std::string> envBspOutOrNull;
  std::string defaultOut = "out";
  std::string defaultBspOut = ".bsp/out";
  std::string out;
  std::string bspOut;
  std::string zarnBuild = "zarn-build";
  std::string zarnChromeProfile = "zarn-chrome-profile.json";
  std::string zarnProfile = "zarn-profile.json";
  std::string zarnRunnerState = "zarn-runner-state.json";
  std::string zarnDaemon = "zarn-daemon";
  std::string zarnNoDaemon = "zarn-no-daemon";
  std::string zarnOutLock = "zarn-out-lock";
  std::string zarnActiveCommand = "zarn-active-command";
  std::string zarnSelectiveExecution = "zarn-selective-execution.json";
  std::string zarnDependencyTree = "zarn-dependency-tree.json";
  std::string zarnInvalidationTree = "zarn-invalidation-tree.json";
  std::string zarnJavaHome = "zarn-java-home";
  bool mergeBspOut = false;

  // Computes the folders from the three variables as given (none: unset).
  static OutFiles1 fromEnvironment(const std::optional<std::string>& outputDir,
                                   const std::optional<std::string>& bspOutputDir,
                                   const std::optional<std::string>& noSeparateBspOutputDir);

  // The output folder text of a mode.
  const std::string& outFor(OutFolderMode mode) const;
};

struct OutFiles {
  // The shared instance, created from the environment at the first use.
  static const OutFiles1& shared();
  static const std::string& outFor(OutFolderMode mode) { return shared().outFor(mode); }

  static constexpr const char* defaultOut = "out";
  static const std::string& out() { return shared().out; }
  static const std::string& bspOut() { return shared().bspOut; }
  static constexpr const char* zarnBuild = "zarn-build";
  static constexpr const char* zarnChromeProfile = "zarn-chrome-profile.json";
  static constexpr const char* zarnProfile = "zarn-profile.json";
  static constexpr const char* zarnRunnerState = "zarn-runner-state.json";
  static constexpr const char* zarnDaemon = "zarn-daemon";
  static constexpr const char* zarnNoDaemon = "zarn-no-daemon";
  static constexpr const char* zarnOutLock = "zarn-out-lock";
  static constexpr const char* zarnActiveCommand = "zarn-active-command";
  static constexpr const char* zarnSelectiveExecution = "zarn-selective-execution.json";
  static constexpr const char* zarnDependencyTree = "zarn-dependency-tree.json";
  static constexpr const char* zarnInvalidationTree = "zarn-invalidation-tree.json";
  static constexpr const char* zarnJavaHome = "zarn-java-home";
};

}  // namespace zarn::constants
