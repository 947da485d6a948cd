#include "zarn/launcher/CoursierClient.hpp"

#include <stdexcept>

namespace zarn::launcher {

// Not part of this build yet.
std::string CoursierClient::resolveJavaHome(const std::string&, const std::optional<std::string>&) {
  throw std::logic_error("Java runtime resolution is not part of this build yet");
}

}  // namespace zarn::launcher
