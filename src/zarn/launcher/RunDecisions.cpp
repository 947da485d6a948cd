/*
 * Uses a cheap scan to decide whether the command line needs a full parse; without one, or when it
 * fails, every decision keeps its default of false.
 */
#include "zarn/launcher/RunDecisions.hpp"

#include <array>
#include <string_view>

namespace zarn::launcher {

namespace {

constexpr std::array<std::string_view, 9> kLiteralFlags = {
    "--interactive", "--no-server", "--no-daemon", "--jshell",        "--repl",
    "--bsp",         "--bsp-install", "--help",    "--use-file-locks"};

bool isLiteralFlag(const std::string& arg) {
  for (std::string_view flag : kLiteralFlags) {
    if (arg == flag) return true;
  }
  return false;
}

// Looks for the letter anywhere in the token, so -ki matches while --silent does not. An unneeded
// match only costs a parse.
bool isShortTokenWithI(const std::string& arg) {
  return arg.size() >= 1 && arg[0] == '-' && arg.rfind("--", 0) != 0 && arg.find('i') != std::string::npos;
}

}  // namespace

bool RunDecisions::needsParse(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (isShortTokenWithI(arg) || isLiteralFlag(arg)) return true;
  }
  return false;
}

RunDecisions RunDecisions::of(const std::vector<std::string>& args) {
  if (!needsParse(args)) return {};
  return parsedDecisions(args).value_or(RunDecisions{});
}

}  // namespace zarn::launcher
