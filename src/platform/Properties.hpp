#pragma once
// The process-property table: one process-wide, thread-safe table of named texts. It starts with the
// facts of the host (os.name, user.home, ...) and receives every "-D" argument of the command line.
// Also the reader of the properties text format used by embedded resources.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::properties {

std::optional<std::string> get(const std::string& key);
void set(const std::string& key, const std::string& value);
void remove(const std::string& key);
// Every entry whose key passes the filter (none: every entry), ordered by key. Only the entries taken are
// computed, so a filter that leaves the host facts out spares their cost.
std::vector<std::pair<std::string, std::string>> snapshot(
    const std::function<bool(const std::string&)>& keyFilter = nullptr);

// Fills the table with the host facts: os.name, os.arch, os.version, user.home, user.dir, user.name,
// file.separator, path.separator, line.separator. Those that need the system (the user database, uname,
// the working directory) are computed at their first read; a later set() or remove() replaces them
// unread. java.home is not a host fact of a native program and stays unset.
void initHostFacts();

// Parses a text in the properties format: "key=value", "key:value" or "key value" lines; lines whose first
// non-blank character is "#" or "!" are comments; a backslash escapes the next character (\t \n \r \f and
// \uXXXX have their usual meaning), and a backslash at the end of a line continues it on the next.
// Later keys replace earlier ones.
std::map<std::string, std::string> parseText(std::string_view text);

}  // namespace platform::properties
