/*
 * Reads the process environment through the C library, copying what it finds into owned strings.
 */
#include "platform/Environment.hpp"

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform::env {

std::optional<std::string> get(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::map<std::string, std::string> all() {
  std::map<std::string, std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    // Splitting at the first "=" keeps later ones in the value: "A=b=c" gives "b=c".
    out.emplace(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  return out;
}

}  // namespace platform::env
