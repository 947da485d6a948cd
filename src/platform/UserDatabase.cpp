#include "platform/UserDatabase.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/Files.hpp"
#include "platform/Errors.hpp"

namespace platform::users {

namespace {

// Larger files than these are left to the C library.
constexpr std::size_t kNsswitchLimit = 64 << 10;
constexpr std::size_t kPasswdLimit = 4 << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Whether the configuration asks the passwd file first and takes its answer when it has the user: the one
// "passwd:" line names "files" first, with no action of its own after it (a found entry then ends the
// lookup).
bool filesAnswerFirst(std::string_view nsswitch) {
  int passwdLines = 0;
  bool answers = false;
  for (std::string_view line : lines(nsswitch)) {
    line = trim(line.substr(0, line.find('#')));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "passwd") continue;
    ++passwdLines;
    std::string_view services = trim(line.substr(colon + 1));
    std::size_t end = 0;
    while (end < services.size() && !isBlank(services[end]) && services[end] != '[') ++end;
    const std::string_view rest = trim(services.substr(end));
    answers = services.substr(0, end) == "files" && (rest.empty() || rest.front() != '[');
  }
  return passwdLines == 1 && answers;
}

// A decimal user id with nothing around it.
std::optional<uid_t> parseId(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > static_cast<uid_t>(-1)) return std::nullopt;
  return static_cast<uid_t>(value);
}

}  // namespace

std::optional<Entry> fromPasswdFile(uid_t uid, const Sources& sources) {
  // A running cache daemon answers before the files do.
  if (::access(sources.nscdSocket.c_str(), F_OK) == 0) return std::nullopt;
  std::optional<std::string> nsswitch;
  std::optional<std::string> passwd;
  try {
    nsswitch = files::readIfExists(sources.nsswitch, kNsswitchLimit);
    if (!nsswitch || !filesAnswerFirst(*nsswitch)) return std::nullopt;
    passwd = files::readIfExists(sources.passwd, kPasswdLimit);
  } catch (const IOError&) {
    return std::nullopt;
  }
  if (!passwd) return std::nullopt;
  for (std::string_view line : lines(*passwd)) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // name:password:uid:gid:gecos:home:shell
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; fields.size() < 6;) {
      const std::size_t colon = line.find(':', at);
      if (colon == std::string_view::npos) break;
      fields.push_back(line.substr(at, colon - at));
      at = colon + 1;
    }
    if (fields.size() < 6) return std::nullopt;  // a line the C library may read otherwise
    // Entries of the old compatibility syntax are not the file's own users.
    if (!fields[0].empty() && (fields[0].front() == '+' || fields[0].front() == '-')) continue;
    const std::optional<uid_t> id = parseId(fields[2]);
    if (!id) return std::nullopt;
    if (*id == uid) return Entry{std::string(fields[0]), std::string(fields[5])};
  }
  return std::nullopt;
}

std::optional<Entry> byId(uid_t uid) {
  if (std::optional<Entry> entry = fromPasswdFile(uid)) return entry;
  if (struct passwd* pw = ::getpwuid(uid)) return Entry{pw->pw_name ? pw->pw_name : "", pw->pw_dir ? pw->pw_dir : ""};
  return std::nullopt;
}

}  // namespace platform::users
