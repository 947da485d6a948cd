#include "zarn/launcher/ZarnProcessLauncher.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::vector<std::string> ZarnProcessLauncher::loadZarnConfig(OutFolderMode, const std::string&) {
  throw std::logic_error("launcher settings are not part of this build yet");
}

}  // namespace zarn::launcher
