#include "zarn/launcher/ZarnProcessLauncher.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::vector<std::string> ZarnProcessLauncher::cachedComputedValue0(
    OutFolderMode, const std::string&, const std::string&, const std::function<std::vector<std::string>()>&,
    const std::function<bool(const std::vector<std::string>&)>&) {
  throw std::logic_error("launcher cache files are not part of this build yet");
}

}  // namespace zarn::launcher
