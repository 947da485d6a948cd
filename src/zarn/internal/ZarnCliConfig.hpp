#pragma once
// The launcher's model of the build tool's command line: 35 options and the task words that follow them.
// The launcher parses it only to learn how to run (BSP mode, foreground mode, the lock flavour); every
// argument still goes to the engine unchanged, so the other options are recognised and checked here but
// otherwise left to the engine.

#include <any>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "clavex/FieldValues.hpp"
#include "clavex/ParserForClass.hpp"
#include "os/Path.hpp"
#include "zarn/api/daemon/Result.hpp"

namespace zarn::internal {

// The fields in the order of the option signatures, which is also the order of the record's elements.
struct ZarnCliConfig {
  clavex::Flag noDaemon;
  clavex::Flag showVersion;
  clavex::Flag ringBell;
  std::optional<bool> ticker;
  clavex::Flag debugLog;
  clavex::Flag keepGoing;
  std::map<std::string, std::string> extraSystemProperties;
  std::optional<std::string> threadCountRaw;
  std::vector<std::string> imports;
  clavex::Flag interactive;
  clavex::Flag help;
  clavex::Flag helpAdvanced;
  clavex::Flag watch;
  bool watchViaFsNotify;
  clavex::Leftover<std::string> leftoverArgs;
  std::optional<bool> color;
  std::optional<std::int32_t> metaLevel;
  clavex::Flag allowPositional;
  clavex::Flag bsp;
  clavex::Flag bspInstall;
  bool bspWatch;
  clavex::Flag noBuildLock;
  clavex::Flag noWaitForBuildLock;
  clavex::Flag offline;
  clavex::Flag noFilesystemChecker;
  clavex::Flag useFileLocks;
  clavex::Flag tabComplete;
  os::Path home;
  clavex::Flag repl;
  clavex::Flag noServer;
  clavex::Flag silent;
  clavex::Flag disableCallgraph;
  clavex::Flag disablePrompt;
  std::optional<bool> enableTicker;
  clavex::Flag disableTicker;
  clavex::Flag jshell;

  // The fields as a tuple of references, in field order.
  auto fields() const {
    return std::tie(noDaemon, showVersion, ringBell, ticker, debugLog, keepGoing, extraSystemProperties,
                    threadCountRaw, imports, interactive, help, helpAdvanced, watch, watchViaFsNotify, leftoverArgs,
                    color, metaLevel, allowPositional, bsp, bspInstall, bspWatch, noBuildLock, noWaitForBuildLock,
                    offline, noFilesystemChecker, useFileLocks, tabComplete, home, repl, noServer, silent,
                    disableCallgraph, disablePrompt, enableTicker, disableTicker, jshell);
  }

  bool operator==(const ZarnCliConfig&) const = default;
  static constexpr std::size_t arity() { return 36; }
  // Field i; std::out_of_range whose message is the index outside the fields.
  std::any element(std::size_t i) const;
  // "ZarnCliConfig(" + the field texts separated by "," + ")".
  std::string toString() const;

  // Parses the command-line arguments. Never raises for bad input: a failure carries the rendered text that
  // names the problem and ends with the expected signature.
  static api::daemon::Result<ZarnCliConfig> parse(const std::vector<std::string>& args);
  // The parser of the option set, built at the first use and reused by every parse.
  static const clavex::ParserForClass<ZarnCliConfig>& parser();
  // How many of the foreground-forcing switches are on: interactive, jshell, repl, noDaemon, noServer, bsp.
  static std::int32_t noDaemonEnabled(const ZarnCliConfig& config);
};

// The option set's companion: the texts of the signature block, fixed at its first use.
struct ZarnCliConfigCompanion {
  std::string versionBanner;  // "Zarn Build Tool, version " + the build tool's version
  std::string usage;

  static const ZarnCliConfigCompanion& instance();
};

std::size_t hashValue(const ZarnCliConfig& config);

// Writes the text form (toString).
std::ostream& operator<<(std::ostream& out, const ZarnCliConfig& config);

}  // namespace zarn::internal

template <>
struct std::hash<zarn::internal::ZarnCliConfig> {
  std::size_t operator()(const zarn::internal::ZarnCliConfig& c) const { return zarn::internal::hashValue(c); }
};
