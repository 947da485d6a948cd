#include "platform/Properties.hpp"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "platform/Errors.hpp"
#include "platform/Utf16.hpp"

namespace platform::properties {

namespace {

struct Table {
  std::shared_mutex mutex;
  std::map<std::string, std::string> entries;
};

Table& table() {
  static auto* t = new Table();  // never destroyed: daemon threads may read it while the process exits
  return *t;
}

}  // namespace

std::optional<std::string> get(const std::string& key) {
  Table& t = table();
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return std::nullopt;
  return it->second;
}

void set(const std::string& key, const std::string& value) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.entries[key] = value;
}

void remove(const std::string& key) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.entries.erase(key);
}

std::vector<std::pair<std::string, std::string>> snapshot() {
  Table& t = table();
  std::shared_lock lock(t.mutex);
  return {t.entries.begin(), t.entries.end()};
}

void initHostFacts() {
  set("os.name", "Linux");
  struct utsname uts {};
  if (uname(&uts) == 0) {
    std::string machine = uts.machine;
    set("os.arch", machine == "x86_64" ? "amd64" : machine);
    set("os.version", uts.release);
  }
  std::string home;
  std::string user;
  if (struct passwd* pw = getpwuid(geteuid())) {
    if (pw->pw_dir) home = pw->pw_dir;
    if (pw->pw_name) user = pw->pw_name;
  }
  if (home.empty()) {
    if (const char* h = std::getenv("HOME")) home = h;
  }
  if (user.empty()) {
    if (const char* u = std::getenv("USER")) user = u;
  }
  set("user.home", home.empty() ? "?" : home);
  set("user.name", user.empty() ? "?" : user);
  char buf[4096];
  if (getcwd(buf, sizeof buf)) set("user.dir", buf);
  set("file.separator", "/");
  set("path.separator", ":");
  set("line.separator", "\n");
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// The physical lines of a text; a line ends at "\n", "\r" or "\r\n".
std::vector<std::string_view> physicalLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    lines.push_back(text.substr(i, end - i));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    i = end + 1;
  }
  return lines;
}

std::string_view skipBlanks(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && isBlank(line[k])) ++k;
  return line.substr(k);
}

// Joins physical lines into logical ones: a line that ends in an odd number of backslashes goes on in the
// next, whose leading blanks are dropped. Comment and blank lines are skipped (but not inside a continuation).
std::vector<std::string> logicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool continuing = false;
  for (std::string_view raw : physicalLines(text)) {
    std::string_view line = skipBlanks(raw);
    if (!continuing && (line.empty() || line[0] == '#' || line[0] == '!')) continue;
    std::size_t backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) {
      current.append(line.substr(0, line.size() - 1));
      continuing = true;
    } else {
      current.append(line);
      lines.push_back(std::move(current));
      current.clear();
      continuing = false;
    }
  }
  if (continuing) lines.push_back(std::move(current));
  return lines;
}

int hexValue(char16_t h) {
  if (h >= u'0' && h <= u'9') return h - u'0';
  if (h >= u'a' && h <= u'f') return h - u'a' + 10;
  if (h >= u'A' && h <= u'F') return h - u'A' + 10;
  return -1;
}

// Undoes the escapes of a key or a value. Works on code units, so that \\uD83D\\uDE00 forms one character.
std::string unescape(std::string_view text) {
  const std::u16string s = utf16::fromUtf8(text);
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c != u'\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    char16_t n = s[++i];
    switch (n) {
      case u't': out += u'\t'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u'f': out += u'\f'; break;
      case u'u': {
        if (i + 4 >= s.size()) throw std::invalid_argument("Malformed \\uxxxx encoding.");
        int value = 0;
        for (std::size_t k = i + 1; k <= i + 4; ++k) {
          int digit = hexValue(s[k]);
          if (digit < 0) throw std::invalid_argument("Malformed \\uxxxx encoding.");
          value = value * 16 + digit;
        }
        out += static_cast<char16_t>(value);
        i += 4;
        break;
      }
      default: out += n; break;
    }
  }
  return utf16::toUtf8(out);
}

}  // namespace

std::map<std::string, std::string> parseText(std::string_view text) {
  std::map<std::string, std::string> out;
  for (const std::string& line : logicalLines(text)) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t keyStart = i;
    while (i < line.size()) {
      char c = line[i];
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '=' || c == ':' || isBlank(c)) break;
      ++i;
    }
    std::size_t keyEnd = std::min(i, line.size());
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i < line.size() && (line[i] == '=' || line[i] == ':')) ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
    out[unescape(std::string_view(line).substr(keyStart, keyEnd - keyStart))] =
        unescape(std::string_view(line).substr(std::min(i, line.size())));
  }
  return out;
}

}  // namespace platform::properties
