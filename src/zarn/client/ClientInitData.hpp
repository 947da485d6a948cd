#pragma once
// The first message a launcher sends on a new daemon connection: whether a console is attached, the
// launcher's version and Java home, the build tool's arguments, the launcher's environment and the
// process properties the user set. The raw standard input follows it on the connection.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarn/client/ClientUtil.hpp"

namespace zarn::client {

struct ClientInitData {
  bool interactive = false;
  std::string clientZarnVersion;
  // Despite its name this carries the Java home path chosen for the engine, or nothing.
  std::optional<std::string> clientJavaVersion;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> userSpecifiedProperties;

  // Writes the whole message and flushes the sink. Failures of the sink propagate.
  void write(OutputSink& out) const;

  // "ClientInitData{interactive=..., ...}" for the debug log; the two maps show their keys only, so that
  // no environment value (which may be a secret) reaches the log.
  std::string toString() const;

  bool operator==(const ClientInitData&) const = default;
};

// A hash consistent with ==.
std::size_t hashOf(const ClientInitData& data);

}  // namespace zarn::client

template <>
struct std::hash<zarn::client::ClientInitData> {
  std::size_t operator()(const zarn::client::ClientInitData& data) const noexcept;
};
