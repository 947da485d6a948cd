#include "zarn/launcher/RunDecisions.hpp"

namespace zarn::launcher {

// The command-line option set is not part of this build yet: every parse counts as failed, which decides
// nothing (daemon mode, regular output folder, process-id locks).
std::optional<RunDecisions> parsedDecisions(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace zarn::launcher
