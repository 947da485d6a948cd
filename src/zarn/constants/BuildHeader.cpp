#include <stdexcept>

#include "zarn/constants/Util.hpp"

namespace zarn::constants {

// Not part of this build yet.
std::string Util::readBuildHeader(const std::filesystem::path&, const std::string&, bool) {
  throw std::logic_error("build headers are not part of this build yet");
}
void Util::throwBuildHeaderError(const std::string&, int, const std::string&, const std::string&) {
  throw std::logic_error("build headers are not part of this build yet");
}
std::string Util::formatError(const std::string&, int, int, const std::string&, const std::string&,
                              const std::function<std::string(const std::string&)>&) {
  throw std::logic_error("build headers are not part of this build yet");
}
std::string Util::formatError(const std::string&, int, int, const std::string&, const std::string&, int,
                              const std::function<std::string(const std::string&)>&) {
  throw std::logic_error("build headers are not part of this build yet");
}
std::string Util::interpolateEnvVars(const std::string&, const std::map<std::string, std::string>&) {
  throw std::logic_error("build headers are not part of this build yet");
}

}  // namespace zarn::constants
