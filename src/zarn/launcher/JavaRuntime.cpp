#include "zarn/launcher/ZarnProcessLauncher.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::optional<std::string> ZarnProcessLauncher::zarnJvmVersion(OutFolderMode) {
  throw std::logic_error("Java runtime selection is not part of this build yet");
}
std::optional<std::string> ZarnProcessLauncher::zarnJvmIndexVersion(OutFolderMode) {
  throw std::logic_error("Java runtime selection is not part of this build yet");
}
std::optional<std::string> ZarnProcessLauncher::javaHome(OutFolderMode) {
  throw std::logic_error("Java runtime selection is not part of this build yet");
}
std::string ZarnProcessLauncher::javaExe(OutFolderMode) {
  throw std::logic_error("Java runtime selection is not part of this build yet");
}
bool ZarnProcessLauncher::isWin() { return false; }

}  // namespace zarn::launcher
