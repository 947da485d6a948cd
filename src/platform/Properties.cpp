#include "platform/Properties.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <shared_mutex>

#include "platform/Errors.hpp"
#include "platform/UserDatabase.hpp"
#include "platform/Utf16.hpp"

namespace platform::properties {

namespace {

// Host facts that cost a system call or more (the user database, uname, the working directory) are
// computed when something first reads them: a run that never looks at them does not pay for them. Until
// then their keys are in the table all the same, so every reader sees the same entries.
enum class Fact { User, System, WorkingDirectory };

struct Table {
  std::shared_mutex mutex;
  std::map<std::string, std::string> entries;
  std::map<std::string, Fact> pending;  // keys whose value is still to be computed
};

Table& table() {
  static auto* t = new Table();  // never destroyed: daemon threads may read it while the process exits
  return *t;
}

std::map<std::string, std::string> computeFact(Fact fact) {
  std::map<std::string, std::string> values;
  switch (fact) {
    case Fact::User: {
      std::string home;
      std::string user;
      if (std::optional<users::Entry> entry = users::byId(geteuid())) {
        home = entry->home;
        user = entry->name;
      }
      if (home.empty()) {
        if (const char* h = std::getenv("HOME")) home = h;
      }
      if (user.empty()) {
        if (const char* u = std::getenv("USER")) user = u;
      }
      values["user.home"] = home.empty() ? "?" : home;
      values["user.name"] = user.empty() ? "?" : user;
      break;
    }
    case Fact::System: {
      struct utsname uts {};
      if (uname(&uts) == 0) {
        std::string machine = uts.machine;
        values["os.arch"] = machine == "x86_64" ? "amd64" : machine;
        values["os.version"] = uts.release;
      }
      break;
    }
    case Fact::WorkingDirectory: {
      char buf[4096];
      if (getcwd(buf, sizeof buf)) values["user.dir"] = buf;
      break;
    }
  }
  return values;
}

// Computes the pending facts of the keys that pass the filter (none: every key). Called without the lock.
void resolvePending(const std::function<bool(const std::string&)>& filter) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  std::vector<Fact> facts;
  for (const auto& [key, fact] : t.pending) {
    if ((!filter || filter(key)) && std::find(facts.begin(), facts.end(), fact) == facts.end()) facts.push_back(fact);
  }
  for (Fact fact : facts) {
    std::vector<std::string> keys;
    for (const auto& [key, f] : t.pending) {
      if (f == fact) keys.push_back(key);
    }
    std::map<std::string, std::string> values = computeFact(fact);
    // A fact that could not be computed (uname or getcwd failed) leaves its keys out, as when it is not known.
    for (const auto& key : keys) {
      t.pending.erase(key);
      if (auto it = values.find(key); it != values.end()) t.entries[key] = it->second;
    }
  }
}

}  // namespace

std::optional<std::string> get(const std::string& key) {
  Table& t = table();
  {
    std::shared_lock lock(t.mutex);
    auto it = t.entries.find(key);
    if (it != t.entries.end()) return it->second;
    if (!t.pending.contains(key)) return std::nullopt;
  }
  resolvePending([&key](const std::string& k) { return k == key; });
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(key);
  if (it == t.entries.end()) return std::nullopt;
  return it->second;
}

void set(const std::string& key, const std::string& value) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.pending.erase(key);
  t.entries[key] = value;
}

void remove(const std::string& key) {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.pending.erase(key);
  t.entries.erase(key);
}

std::vector<std::pair<std::string, std::string>> snapshot(const std::function<bool(const std::string&)>& keyFilter) {
  resolvePending(keyFilter);
  Table& t = table();
  std::shared_lock lock(t.mutex);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : t.entries) {
    if (!keyFilter || keyFilter(entry.first)) out.push_back(entry);
  }
  return out;
}

void initHostFacts() {
  Table& t = table();
  {
    std::unique_lock lock(t.mutex);
    t.entries["os.name"] = "Linux";
    t.entries["file.separator"] = "/";
    t.entries["path.separator"] = ":";
    t.entries["line.separator"] = "\n";
    for (const char* key : {"user.home", "user.name"}) t.pending[key] = Fact::User;
    for (const char* key : {"os.arch", "os.version"}) t.pending[key] = Fact::System;
    t.pending["user.dir"] = Fact::WorkingDirectory;
    for (const auto& [key, fact] : t.pending) t.entries.erase(key);
  }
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
  // Plain ASCII without escapes: nothing to undo.
  if (text.find('\\') == std::string_view::npos &&
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(text);
  }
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
