#include "zarn/internal/ZarnCliConfig.hpp"
#include "zarn/launcher/RunDecisions.hpp"

namespace zarn::launcher {

// A failed parse is no error for the launcher: it decides nothing, and the engine gets the arguments and
// reports the problem itself.
std::optional<RunDecisions> parsedDecisions(const std::vector<std::string>& args) {
  using internal::ZarnCliConfig;
  const std::optional<ZarnCliConfig> config = api::daemon::toOption(ZarnCliConfig::parse(args));
  if (!config) return std::nullopt;
  RunDecisions d;
  d.bsp = config->bsp.value || config->bspInstall.value;
  d.noDaemon = d.bsp || ZarnCliConfig::noDaemonEnabled(*config) >= 1;
  d.useFileLocks = config->useFileLocks.value;
  return d;
}

}  // namespace zarn::launcher
