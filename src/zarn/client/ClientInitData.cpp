/*
 * Turns the launcher's first message into bytes, log text and a hash. Writing goes through the
 * ClientUtil encoders in a fixed order with no field names, so the reader has to take the fields
 * in that same order.
 */
#include "zarn/client/ClientInitData.hpp"

namespace zarn::client {

namespace {

template <typename Range, typename Text>
std::string joined(const Range& items, Text&& textOf) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += textOf(item);
  }
  return out;
}

std::string keysInBraces(const std::map<std::string, std::string>& map) {
  return "{" + joined(map, [](const auto& entry) -> const std::string& { return entry.first; }) + "}";
}

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

// An interactive message with version "1.0" starts with the byte 1, then the length 0 0 0 3, then
// the three characters. A missing Java home goes out as length -1, which keeps it distinct from an
// empty text.
void ClientInitData::write(OutputSink& out) const {
  const char flag = interactive ? 1 : 0;
  out.write(&flag, 1);
  ClientUtil::writeString(out, clientZarnVersion);
  ClientUtil::writeString(out, clientJavaVersion);
  ClientUtil::writeArgs(args, out);
  ClientUtil::writeMap(env, out);
  ClientUtil::writeMap(userSpecifiedProperties, out);
  // A buffering sink such as BufferedFdSink sends nothing before this.
  out.flush();
}

// Unlike the maps, the arguments appear in full; a missing Java home prints as 'null'.
std::string ClientInitData::toString() const {
  return std::string("ClientInitData{interactive=") + (interactive ? "true" : "false") +
         ", clientZarnVersion='" + clientZarnVersion + "', clientJavaVersion='" +
         clientJavaVersion.value_or("null") + "', args=[" +
         joined(args, [](const std::string& arg) -> const std::string& { return arg; }) +
         "], env=" + keysInBraces(env) + ", userSpecifiedProperties=" + keysInBraces(userSpecifiedProperties) + "}";
}

// Sizes are mixed in ahead of the elements, so moving an entry from one map to the other changes
// the sequence mixed. Equal maps iterate in the same key order and so hash alike.
std::size_t hashOf(const ClientInitData& data) {
  std::size_t seed = data.interactive ? 1 : 0;
  mix(seed, std::hash<std::string>{}(data.clientZarnVersion));
  mix(seed, data.clientJavaVersion ? std::hash<std::string>{}(*data.clientJavaVersion) : 0);
  mix(seed, data.args.size());
  for (const auto& arg : data.args) mix(seed, std::hash<std::string>{}(arg));
  for (const auto* map : {&data.env, &data.userSpecifiedProperties}) {
    mix(seed, map->size());
    for (const auto& [key, value] : *map) {
      mix(seed, std::hash<std::string>{}(key));
      mix(seed, std::hash<std::string>{}(value));
    }
  }
  return seed;
}

}  // namespace zarn::client

std::size_t std::hash<zarn::client::ClientInitData>::operator()(const zarn::client::ClientInitData& data) const noexcept {
  return zarn::client::hashOf(data);
}
