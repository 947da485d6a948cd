/*
 * Answers questions about the terminal and the operating system, computing the console state and
 * the system name on first use and keeping them, so a later redirection goes unnoticed.
 */
#include "zarn/constants/Util.hpp"

#include <unistd.h>

#include <cctype>

#include "platform/Console.hpp"
#include "platform/Properties.hpp"

namespace zarn::constants {

bool Util::hasConsole() {
  static const bool console =
      platform::console::isTerminal(STDIN_FILENO) && platform::console::isTerminal(STDOUT_FILENO);
  return console;
}

const std::string& Util::lowerCaseOsName() {
  static const std::string name = [] {
    std::string n = platform::properties::get("os.name").value_or("");
    // The cast is needed because tolower() is undefined for most negative values, which a plain
    // char can hold.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
  }();
  return name;
}

bool Util::isWindows() { return lowerCaseOsName().rfind("windows", 0) == 0; }

bool Util::isLinux() { return lowerCaseOsName() == "linux"; }

}  // namespace zarn::constants
