#pragma once
// Places the terminal native library for the running platform in the per-user cache (once per library
// version, safe when several launchers start at the same moment) and loads it into the process.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarn::launcher {

// The embedded terminal native libraries of this build, by resource path
// ("org/jline/nativ/<os>/<arch>/<file>"). A build made without them has none.
std::optional<std::string_view> jlineNativeResource(std::string_view resourcePath);
bool jlineNativeBundled();

struct JLineNativeLoader {
  std::filesystem::path cacheFolder;
  std::filesystem::path versionFolder;
  std::filesystem::path libraryFile;

  // The loader's paths for a library version, from the environment and the process properties.
  static JLineNativeLoader forVersion(const std::string& version);

  // Loads the library unless this process did already, and sets the process properties
  // "library.jline.path" and "library.jline.name". A build without embedded libraries does nothing.
  static void doInitJLineNative();

  // Whether the library is loaded in this process.
  static bool loaded();

  // Copies the embedded library into place through a uniquely named temporary file and an atomic rename.
  void loadSlow() const;

  // "<os>/<arch>" as the library's folders name the running platform, for example "Linux/x86_64".
  static std::string nativeLibFolderPathForCurrentOS();
  // "libjlinenative.so" on Linux.
  static std::string libraryFileName();
  // "org/jline/nativ/" + platform folder + "/" + file name.
  static std::string resourcePath();
};

}  // namespace zarn::launcher
