#include <stdexcept>

#include "zarn/client/ClientUtil.hpp"

namespace zarn::client {

// Not part of this build yet.
std::vector<std::string> ClientUtil::readOptsFileLines(const std::filesystem::path&,
                                                       const std::map<std::string, std::string>&) {
  throw std::logic_error("dot files are not part of this build yet");
}

}  // namespace zarn::client
