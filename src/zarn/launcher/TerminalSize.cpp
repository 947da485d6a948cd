#include "zarn/launcher/ZarnProcessLauncher.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
void ZarnProcessLauncher::initialize() {}
void ZarnProcessLauncher::prepareZarnRunFolder(const std::filesystem::path&) {
  throw std::logic_error("run folders are not part of this build yet");
}
void ZarnProcessLauncher::writeTerminalDims(bool, const std::filesystem::path&) {
  throw std::logic_error("run folders are not part of this build yet");
}
int ZarnProcessLauncher::getTerminalDim(const std::string&, bool) {
  throw std::logic_error("run folders are not part of this build yet");
}
bool ZarnProcessLauncher::checkTputExists() { return false; }

}  // namespace zarn::launcher
