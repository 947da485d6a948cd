#include "zarn/launcher/ZarnProcessLauncher.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::vector<std::string> ZarnProcessLauncher::zarnLaunchJvmCommand(OutFolderMode, const ClassPath&) {
  throw std::logic_error("engine processes are not part of this build yet");
}
platform::Process ZarnProcessLauncher::launchZarnDaemon(const std::filesystem::path&, OutFolderMode, const ClassPath&,
                                                        bool) {
  throw std::logic_error("engine processes are not part of this build yet");
}
int ZarnProcessLauncher::launchZarnNoDaemon(const std::vector<std::string>&, OutFolderMode, const ClassPath&,
                                            const std::string&, bool) {
  throw std::logic_error("engine processes are not part of this build yet");
}
platform::Process ZarnProcessLauncher::configureRunZarnProcess(platform::ProcessSpec, const std::filesystem::path&) {
  throw std::logic_error("engine processes are not part of this build yet");
}
std::string ZarnProcessLauncher::getExecutablePath() {
  throw std::logic_error("engine processes are not part of this build yet");
}

}  // namespace zarn::launcher
