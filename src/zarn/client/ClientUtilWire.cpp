#include <stdexcept>

#include "zarn/client/ClientUtil.hpp"

namespace zarn::client {

// Not part of this build yet.
void ClientUtil::writeInt(OutputSink&, std::int32_t) { throw std::logic_error("not part of this build yet"); }
void ClientUtil::writeString(OutputSink&, const std::optional<std::string>&) {
  throw std::logic_error("not part of this build yet");
}
void ClientUtil::writeArgs(const std::vector<std::string>&, OutputSink&) {
  throw std::logic_error("not part of this build yet");
}
void ClientUtil::writeMap(const std::map<std::string, std::string>&, OutputSink&) {
  throw std::logic_error("not part of this build yet");
}
std::map<std::string, std::string> ClientUtil::getUserSetProperties() {
  throw std::logic_error("not part of this build yet");
}

}  // namespace zarn::client
