/*
 * Tests path texts for UTF-8 and throws at the first one that fails, so a normal return is the
 * only sign of success. Both entry checks run the same text tests first; the foreground one then
 * resolves the output folder's links, the client one adds two optional paths. No state is kept
 * between calls.
 */
#include "zarn/launcher/EnginePaths.hpp"

#include <system_error>

#include "platform/Environment.hpp"
#include "platform/Text.hpp"
#include "zarn/api/daemon/ZarnException.hpp"

namespace zarn::launcher {

namespace fs = std::filesystem;

namespace {

// Inserts shown as it is, so callers must pass it through printable first.
[[noreturn]] void notUtf8(const std::string& what, const std::string& shown) {
  throw api::daemon::ZarnException(what + " " + shown +
                                   " is not UTF-8 text: the engine, a Java program, would read it as another name. "
                                   "Rename it, or use a path that is UTF-8.");
}

// Texts alone, without a look at the file system: a warm client run pays for nothing more.
void checkCommonPaths(OutFolderMode mode, const ClassPath& classPath) {
  EnginePaths::requireUtf8("The working folder", fs::current_path().string());  // a real path already
  EnginePaths::requireUtf8("The output folder", constants::OutFiles::outFor(mode));
  for (const auto& entry : classPath) EnginePaths::requireUtf8("The engine's class path entry", entry);
}

}  // namespace

void EnginePaths::requireUtf8(const std::string& what, const std::string& path) {
  if (!platform::text::isUtf8(path)) notUtf8(what, platform::text::printable(path));
}

// The text is tested first, so the second error concerns only the resolved name: a link "out" to a
// folder whose name holds the byte 0xFF passes line one and fails here, with both names shown.
void EnginePaths::requireUtf8Folder(const std::string& what, const fs::path& folder) {
  requireUtf8(what, folder.string());
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec || platform::text::isUtf8(real.native())) return;  // a folder that cannot be resolved fails where it is used
  notUtf8(what, platform::text::printable(folder.string()) + " (" +
                    platform::text::printable(real.string()) + " with symbolic links resolved)");
}

void EnginePaths::checkForeground(OutFolderMode mode, const ClassPath& classPath) {
  checkCommonPaths(mode, classPath);
  requireUtf8Folder("The output folder", constants::OutFiles::outFor(mode));
}

void EnginePaths::checkDaemonClient(OutFolderMode mode, const ClassPath& classPath,
                                    const std::optional<std::string>& javaHome) {
  checkCommonPaths(mode, classPath);
  // An unset variable is skipped, as is an absent Java home below.
  if (auto root = platform::env::get("ZARN_WORKSPACE_ROOT")) {
    requireUtf8("The workspace root (ZARN_WORKSPACE_ROOT)", *root);
  }
  if (javaHome) requireUtf8("The Java home", *javaHome);
}

}  // namespace zarn::launcher
