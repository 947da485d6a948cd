/*
 * Filters the arguments in one pass: complete -D pairs take effect as process properties, JVM
 * tuning options are dropped, and the rest is returned.
 */
#include "zarn/launcher/ProcessOptions.hpp"

#include <cctype>

#include "platform/Properties.hpp"

namespace zarn::launcher {

bool isMemoryOption(const std::string& arg) {
  // The shortest valid form has five characters: -X, a two-letter kind and one digit.
  if (arg.size() < 5 || arg.compare(0, 2, "-X") != 0) return false;
  const std::string kind = arg.substr(2, 2);
  if (kind != "ms" && kind != "mx" && kind != "mn" && kind != "ss") return false;
  std::size_t i = 4;
  std::size_t digits = 0;
  while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) ++i, ++digits;
  if (digits == 0) return false;
  if (i == arg.size()) return true;
  // One unit letter may follow, as the last character: -Xmx512m matches, -Xmx512mb does not.
  return i + 1 == arg.size() && std::string("kKmMgGtT").find(arg[i]) != std::string::npos;
}

std::vector<std::string> takeProcessOptions(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (const auto& arg : args) {
    if (arg.rfind("-D", 0) == 0) {
      std::size_t eq = arg.find('=');
      // A -D argument without "=" sets nothing and stays in the list.
      if (eq != std::string::npos) {
        platform::properties::set(arg.substr(2, eq - 2), arg.substr(eq + 1));
        continue;
      }
    }
    if (arg.rfind("-XX:", 0) == 0 || isMemoryOption(arg)) continue;
    rest.push_back(arg);
  }
  return rest;
}

}  // namespace zarn::launcher
