#include "zarn/launcher/CoursierClient.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::vector<std::string> CoursierClient::resolveZarnDaemon() {
  throw std::logic_error("engine resolution is not part of this build yet");
}
void CoursierClient::proxySetup() {}

}  // namespace zarn::launcher
