// The cache root, mode and time to live taken from the environment and the process properties.
#include <cctype>
#include <string>

#include "platform/Environment.hpp"
#include "platform/Properties.hpp"
#include "resolver/Cache.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

// The environment variable, else the process property, when set and not empty.
std::optional<std::string> setting(const std::string& variable, const std::string& property) {
  // An empty variable counts as unset, so the property is still asked.
  if (auto v = platform::env::get(variable); v && !v->empty()) return v;
  if (auto p = platform::properties::get(property); p && !p->empty()) return p;
  return std::nullopt;
}

// Drops whitespace everywhere, not only at the ends: "30 Min" becomes "30min", and parseTtl finds
// the unit right after the digits.
std::string trimLower(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "24h", "1 day", "30 min", "10s", "0", "inf": none for an infinite duration.
std::optional<std::chrono::seconds> parseTtl(const std::string& text) {
  std::string s = trimLower(text);
  if (s == "inf" || s == "infinite" || s == "infinity") return std::nullopt;
  std::size_t i = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // At least one digit has to lead. The ceiling of twelve keeps stoll and the product below in
  // range: 999999999999 times 86400 is about 8.6e16, which fits a long long.
  if (i == 0 || i > 12) throw ResolverError("Invalid time to live in COURSIER_TTL: \"" + text + "\"");
  long long n = std::stoll(s.substr(0, i));
  // "24h" splits into 24 and "h"; "0" leaves an empty unit, which counts as seconds. Milliseconds
  // return early and are rounded down, so "1500ms" is 1 second and "999ms" is 0.
  std::string unit = s.substr(i);
  long long factor;
  if (unit.empty() || unit == "s" || unit == "sec" || unit == "second" || unit == "seconds") factor = 1;
  else if (unit == "ms" || unit == "millis" || unit == "milliseconds") return std::chrono::seconds(n / 1000);
  else if (unit == "m" || unit == "min" || unit == "minute" || unit == "minutes") factor = 60;
  else if (unit == "h" || unit == "hour" || unit == "hours") factor = 3600;
  else if (unit == "d" || unit == "day" || unit == "days") factor = 86400;
  else throw ResolverError("Invalid time to live in COURSIER_TTL: \"" + text + "\"");
  return std::chrono::seconds(n * factor);
}

}  // namespace

// The first setting that is not empty wins. The variable and the property name the root itself,
// while XDG_CACHE_HOME and the home folder only name a parent under which coursier/v1 is added.
fs::path defaultCacheRoot() {
  if (auto v = platform::env::get("COURSIER_CACHE"); v && !v->empty()) return fs::path(*v);
  if (auto p = platform::properties::get("coursier.cache"); p && !p->empty()) return fs::path(*p);
  if (auto x = platform::env::get("XDG_CACHE_HOME"); x && !x->empty()) return fs::path(*x) / "coursier" / "v1";
  std::string home;
  if (auto h = platform::properties::get("user.home"); h && !h->empty()) home = *h;
  else if (auto e = platform::env::get("HOME"); e && !e->empty()) home = *e;
  if (home.empty()) throw ResolverError("Cannot find the download cache: the home folder is unknown; set COURSIER_CACHE");
  return fs::path(home) / ".cache" / "coursier" / "v1";
}

CacheSettings CacheSettings::fromEnvironment() {
  CacheSettings s;
  s.root = defaultCacheRoot();
  if (auto mode = setting("COURSIER_MODE", "coursier.mode")) s.offline = trimLower(*mode) == "offline";
  // A none from parseTtl is stored as it is and means that the time never runs out; with no
  // setting at all the struct keeps its default.
  if (auto ttl = setting("COURSIER_TTL", "coursier.ttl")) s.ttl = parseTtl(*ttl);
  return s;
}

}  // namespace resolver
