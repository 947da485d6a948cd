#pragma once
// How this launcher run goes: BSP mode, foreground mode and the lock flavour, taken from the command line.

#include <optional>
#include <string>
#include <vector>

namespace zarn::launcher {

struct RunDecisions {
  bool bsp = false;           // --bsp or --bsp-install
  bool noDaemon = false;      // foreground mode: BSP mode, or a foreground-forcing switch
  bool useFileLocks = false;  // --use-file-locks

  // Whether the command line must be parsed: a literal flag of the list, or a single-dash token holding "i".
  static bool needsParse(const std::vector<std::string>& args);

  // The decisions for a command line. Parses only when needsParse says so; a failed parse decides nothing.
  static RunDecisions of(const std::vector<std::string>& args);

  bool operator==(const RunDecisions&) const = default;
};

// The decisions of a parsed command line, or none when the parse failed.
std::optional<RunDecisions> parsedDecisions(const std::vector<std::string>& args);

}  // namespace zarn::launcher
