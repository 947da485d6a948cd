#pragma once
// Everything the launcher does to run the engine: settings, cache files, the Java runtime, the engine's
// command line and process, run folders and the terminal size. Static operations, implemented in the
// files of this folder by topic.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.hpp"
#include "zarn/constants/OutFiles.hpp"

namespace zarn::launcher {

using constants::OutFolderMode;
using ClassPath = std::vector<std::string>;
struct YamlValue;

struct ZarnProcessLauncher {
  // --- one-time initialisation (terminal native library, native size probe): TerminalSize.cpp
  // Runs at most once per process; a failure is fatal.
  static void initialize();

  // --- cache files: CacheFiles.cpp
  // The value of the cache entry <out>/zarn-launcher/<name> when its key matches and the value passes the
  // validity test; otherwise the computed value, which is then written to the entry (in one step, readable by
  // its owner only).
  static std::vector<std::string> cachedComputedValue0(
      OutFolderMode mode, const std::string& name, const std::string& key,
      const std::function<std::vector<std::string>()>& compute,
      const std::function<bool(const std::vector<std::string>&)>& valid);

  // --- settings: Settings.cpp
  // The words of a setting: the dot file ".<key>", else build.zarn.yaml, else the header of build.zarn.
  static std::vector<std::string> loadZarnConfig(OutFolderMode mode, const std::string& key);
  // The name of the file that loadZarnConfig reads for the key (the dot file or the build file), or an empty
  // text when there is neither: what messages say about where a setting came from.
  static std::string settingFile(const std::string& key);
  // The words of a key in a parsed header, as written (not interpolated): one per element of a list (each
  // must be a text), else the value's text. Throws ZarnException for an empty value, a bad element or a word
  // that holds a NUL character.
  static std::vector<std::string> headerWords(const YamlValue& document, const std::string& key,
                                              const std::string& fileName);
  // The words of a setting with their variable references replaced by the variables' values. A variable that
  // is not set fails with std::invalid_argument "Cannot interpolate missing env var '<name>' in the setting
  // <key> of <file name>".
  static std::vector<std::string> interpolateWords(std::vector<std::string> words, const std::string& key,
                                                   const std::string& fileName,
                                                   const std::map<std::string, std::string>& variables);

  // While one lives (the launcher's entry holds one for the whole process), a run reads each settings file
  // at most once and looks each setting up once: the working directory, the environment and the files do
  // not change under the launcher within a run. Without one, every lookup reads afresh.
  class SettingsReadOnce {
   public:
    SettingsReadOnce();
    ~SettingsReadOnce();
    SettingsReadOnce(const SettingsReadOnce&) = delete;
    SettingsReadOnce& operator=(const SettingsReadOnce&) = delete;

    struct Memo;  // what the run has read (Settings.cpp)

   private:
    Memo* previous_;
  };

  // --- Java runtime: JavaRuntime.cpp
  static std::optional<std::string> zarnJvmVersion(OutFolderMode mode);
  static std::optional<std::string> zarnJvmIndexVersion(OutFolderMode mode);
  // The Java home of the zarn-jvm-version setting (the default id without one), from the cache entry
  // "java-home" while its bin/java is there to run; for "system", JAVA_HOME or the java program on the search
  // path as they are now. A runtime that cannot be had fails naming the id and where it came from, with the
  // resolution's failure as the cause.
  static std::optional<std::string> javaHome(OutFolderMode mode);
  static std::string javaExe(OutFolderMode mode);
  static bool isWin();

  // --- engine processes: EngineProcess.cpp
  static std::vector<std::string> zarnLaunchJvmCommand(OutFolderMode mode, const ClassPath& classPath);
  static platform::Process launchZarnDaemon(const std::filesystem::path& daemonDir, OutFolderMode mode,
                                            const ClassPath& classPath, bool useFileLocks);
  // Runs the foreground engine to its end in a run folder of its own, which is removed afterwards; gives the
  // engine's status. A signal that asks the launcher to end is passed on to the engine, which ends first
  // (platform/SignalForwarding.hpp); one that comes before the engine has started gives 128 + its number,
  // and the engine is not started.
  static int launchZarnNoDaemon(const std::vector<std::string>& args, OutFolderMode mode,
                                const ClassPath& classPath, const std::string& mainClass, bool useFileLocks);
  static platform::Process configureRunZarnProcess(platform::ProcessSpec spec, const std::filesystem::path& runDir);
  static std::string getExecutablePath();

  // --- run folders and terminal size: TerminalSize.cpp
  static void prepareZarnRunFolder(const std::filesystem::path& runDir);
  static void writeTerminalDims(bool tputAvailable, const std::filesystem::path& runDir);
  static int getTerminalDim(const std::string& capability, bool passErrors);
  static bool checkTputExists();
};

}  // namespace zarn::launcher
