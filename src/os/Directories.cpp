/*
 * Finds the root, working and home directories and keeps each in a function-local static, so the
 * returned references stay valid and first use from several threads is synchronised. A later chdir
 * does not change what pwd() returns.
 */
#include "os/Directories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Errors.hpp"
#include "platform/Lazy.hpp"
#include "platform/Properties.hpp"

namespace os {

namespace {

std::string workingDirectory() {
  std::string buffer(4096, '\0');
  // ERANGE means the buffer is too short, so it doubles and the call is repeated; any other error
  // ends the loop by throwing.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) platform::throwErrno("getcwd");
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The home directory when the process-property table was not filled with the host facts.
std::string userDatabaseHome() {
  if (struct passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  // This text is not absolute, so Path::apply rejects it in home().
  return "?";
}

}  // namespace

const Path& root() {
  static const Path value(PlatformPath::parse("/"));
  return value;
}

const Path& pwd() {
  static const Path value = Path::apply(workingDirectory());
  return value;
}

const Path& home() {
  static const platform::Lazy<Path> value([] {
    return Path::apply(platform::properties::get("user.home").value_or(userDatabaseHome()));
  });
  return value.get();
}

}  // namespace os
