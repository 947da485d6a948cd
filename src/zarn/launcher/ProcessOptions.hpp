#pragma once
// Process-level options: taken out of the command line before the launcher sees it.

#include <string>
#include <vector>

namespace zarn::launcher {

// Removes every "-D<key>=<value>" argument (which becomes a process property, split at the first "="), every
// "-XX:" option and every -Xms/-Xmx/-Xmn/-Xss option with a size; gives the other arguments in order.
std::vector<std::string> takeProcessOptions(const std::vector<std::string>& args);

// Whether an argument is a memory option of the form -X(ms|mx|mn|ss)<size>, such as -Xmx512m.
bool isMemoryOption(const std::string& arg);

}  // namespace zarn::launcher
