#pragma once
// The paths that the launcher hands to the engine as text. The engine is a Java program: it reads its
// arguments, its variables and its working folder as UTF-8, and a name that is not UTF-8 as another name,
// with U+FFFD for each bad byte. Given such a folder it would work in, create and lock the files of another
// folder, outside the project. So the launcher checks these paths before it starts or asks an engine, and
// stops with an error that shows the path's bytes (platform::text::printable).
//
// Every check fails with a ZarnException "<what> <path> is not UTF-8 text: ...".

#include <filesystem>
#include <optional>
#include <string>

#include "zarn/launcher/ZarnProcessLauncher.hpp"

namespace zarn::launcher {

struct EnginePaths {
  // The text of a path that the engine gets as it is (an argument, a variable).
  static void requireUtf8(const std::string& what, const std::string& path);
  // A folder that the engine also gets as its working folder, or under it: the text, and the real path it
  // names (symbolic links resolved, as far as it exists), which is what the engine's JVM then reads.
  static void requireUtf8Folder(const std::string& what, const std::filesystem::path& folder);

  // Before a foreground engine starts: the working folder, the output folder of the mode (also as its real
  // path: the run folder in it is the engine's) and every entry of the engine's class path. (The Java home
  // reaches a foreground engine only as the program to start.)
  static void checkForeground(OutFolderMode mode, const ClassPath& classPath);
  // Before a client run, as texts only: the working folder, the output folder, the class path, the
  // workspace root that ZARN_WORKSPACE_ROOT names and the Java home, which the initialisation message
  // carries. (The daemon's own folder is checked where a daemon is started.)
  static void checkDaemonClient(OutFolderMode mode, const ClassPath& classPath,
                                const std::optional<std::string>& javaHome);
};

}  // namespace zarn::launcher
