/*
 * Finds the proxy settings of the user, keeps one list of proxies for the process and picks from
 * it the route for a URL. setup() reads Maven's settings.xml first and turns to the JSON
 * configuration file only when that gives no proxy, then hands the result to install(). routeFor()
 * searches the installed list, so it finds no route until something has been installed. A mutex
 * guards the list, while the files are read without holding it. Missing files mean no proxies;
 * malformed ones raise ResolverError.
 */
#include "resolver/Proxy.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "platform/Environment.hpp"
#include "platform/Properties.hpp"
#include "resolver/Cache.hpp"
#include "resolver/FileCacheLookup.hpp"
#include "resolver/Url.hpp"
#include "resolver/Xml.hpp"

namespace resolver::proxy {

namespace fs = std::filesystem;

namespace {

// Guards installed, which transfers may read while install() replaces it.
std::mutex mutex;
std::vector<Proxy> installed;

// Bounds on the files read: far above any real one, so that a link to /dev/zero or a runaway file fails.
constexpr std::uint64_t kMaxSettingsFile = 4 << 20;  // settings.xml
constexpr std::uint64_t kMaxConfigFile = 1 << 20;    // coursier's configuration file
constexpr std::uint64_t kMaxSecretFile = 64 << 10;   // a "file:" value: a password or an address

// The content of a settings file, or none when there is none. A file that is there but no regular file
// (a named pipe, a device), too large or unreadable fails naming it.
std::optional<std::string> readSettingsFile(const fs::path& file, std::uint64_t maxBytes, std::string_view kind) {
  struct stat st {};
  // Only a path that does not exist counts as no file. Another failure, such as a directory that
  // may not be searched, goes on to the read so that it is reported instead of passing for absent
  // settings.
  if (::stat(file.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  return readTextFile(file, maxBytes, kind).content;
}

std::string lower(std::string s) {
  // Through unsigned char, because tolower is undefined for negative values, which bytes above 127
  // have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}


// Takes digits only, without sign or blanks. The limit of five digits keeps stoi from overflowing;
// "70000" gets past it and fails the range check.
int parsePort(const std::string& text, const std::string& where) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    throw ResolverError("Invalid proxy port \"" + text + "\" in " + where);
  int port = std::stoi(text);
  if (port < 1 || port > 65535) throw ResolverError("Invalid proxy port \"" + text + "\" in " + where);
  return port;
}

std::vector<std::string> splitPatterns(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  // The added "|" ends the last pattern, so no flush is needed after the loop. "localhost|*.corp,
  // 10.*" gives three patterns; empty ones are dropped.
  for (char c : text + "|") {
    if (c == '|' || c == ',') {
      std::string t = xml::trim(cur);
      if (!t.empty()) out.push_back(t);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// The first of $CS_MAVEN_HOME, $MAVEN_HOME, cs.maven.home, maven.home, else ~/.m2.
std::optional<fs::path> mavenHome() {
  // A variable set to the empty string counts as unset, here and in the lookups below.
  for (const char* v : {"CS_MAVEN_HOME", "MAVEN_HOME"})
    if (auto e = platform::env::get(v); e && !e->empty()) return fs::path(*e);
  for (const char* p : {"cs.maven.home", "maven.home"})
    if (auto e = platform::properties::get(p); e && !e->empty()) return fs::path(*e);
  std::optional<std::string> home = platform::properties::get("user.home");
  if (!home || home->empty()) home = platform::env::get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".m2";
}

std::optional<fs::path> configFile() {
  // Names the file itself, not a directory. The path is returned whether or not it exists;
  // readConfigFile() treats a missing one as no proxy.
  if (auto e = platform::env::get("SCALA_CLI_CONFIG"); e && !e->empty()) return fs::path(*e);
  std::optional<std::string> home = platform::properties::get("user.home");
  if (!home || home->empty()) home = platform::env::get("HOME");
  if (!home || home->empty()) return std::nullopt;
  return fs::path(*home) / ".local" / "share" / "scalacli" / "secrets" / "config.json";
}

// A configuration value: "value:<text>" literally, "env:<NAME>" from the environment, "file:<path>" a file's
// content (a regular file of a few bytes); anything else as written.
std::string secretValue(const std::string& raw, const std::string& key, const fs::path& configFile) {
  // Tested first, so a literal may itself look like a reference: "value:env:X" gives the text
  // "env:X".
  if (raw.starts_with("value:")) return raw.substr(6);
  // An unset variable gives an empty value, not an absent one: as an address it means no proxy, as
  // a user it still replaces the one in the address.
  if (raw.starts_with("env:")) return platform::env::get(raw.substr(4)).value_or("");
  if (raw.starts_with("file:")) {
    const fs::path file = raw.substr(5);
    try {
      std::optional<std::string> content = readSettingsFile(file, kMaxSecretFile, "proxy setting");
      // A missing file is an error here, unlike a missing settings file, because the configuration
      // refers to it. The handler below adds the key and the configuration file to the message.
      if (!content) throw ResolverError("Cannot read " + file.string() + ": no such file");
      return xml::trim(*content);
    } catch (const ResolverError& e) {
      throw ResolverError("Cannot read the proxy setting " + key + " of " + configFile.string() + ": " + e.what());
    }
  }
  return raw;
}

// A key written nested ({"httpProxy": {"address": ...}}) or flat ({"httpProxy.address": ...}).
std::optional<std::string> configValue(const nlohmann::json& root, const fs::path& file, const std::string& group,
                                       const std::string& key) {
  // Points into root. The nested form wins: the flat key is looked up only when the nested one is
  // absent.
  const nlohmann::json* v = nullptr;
  if (auto g = root.find(group); g != root.end() && g->is_object()) {
    if (auto k = g->find(key); k != g->end()) v = &*k;
  }
  if (!v) {
    if (auto k = root.find(group + "." + key); k != root.end()) v = &*k;
  }
  if (!v) return std::nullopt;
  const std::string name = group + "." + key;
  if (v->is_string()) return secretValue(v->get<std::string>(), name, file);
  // Of a list, the first string counts. Values of other types read as if the key were absent.
  if (v->is_array() && !v->empty() && (*v)[0].is_string()) return secretValue((*v)[0].get<std::string>(), name, file);
  return std::nullopt;
}

}  // namespace

bool hostMatches(const std::string& host, const std::string& pattern) {
  std::string h = lower(host), p = lower(pattern);
  // Iterative glob match with "*" only.
  std::size_t hi = 0, pi = 0, star = std::string::npos, mark = 0;
  while (hi < h.size()) {
    // Notes where the star is and first lets it match nothing. On a later mismatch the star takes
    // one more character and matching resumes behind it. With "*.corp" and "a.b.corp", the dot
    // after "a" matches but "b" does not fit "c", so the star grows until it covers "a.b". Only
    // the latest star needs retrying.
    if (pi < p.size() && p[pi] == '*') star = pi++, mark = hi;
    else if (pi < p.size() && p[pi] == h[hi]) ++pi, ++hi;
    else if (star != std::string::npos) pi = star + 1, hi = ++mark;
    else return false;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The whole pattern must be used up: "*.corp" does not match the host "corp", as its dot finds
  // no partner.
  return pi == p.size();
}

std::vector<Proxy> readMavenSettings(const fs::path& file) {
  std::optional<std::string> text = readSettingsFile(file, kMaxSettingsFile, "Maven settings file");
  if (!text) return {};
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size());
  if (!parsed)
    throw ResolverError("Malformed Maven settings " + file.string() + ": " + parsed.description() + " at offset " +
                        std::to_string(parsed.offset));
  std::vector<Proxy> proxies;
  for (pugi::xml_node node : doc.child("settings").child("proxies").children("proxy")) {
    std::string active = lower(xml::childText(node, "active"));
    // A proxy without an active element counts as active.
    if (!active.empty() && active != "true") continue;
    Proxy p;
    std::string protocol = lower(xml::childText(node, "protocol"));
    // Without a protocol element the default of Proxy, "http", stays. Lower case matters because
    // routeFor() compares it exactly with the URL's scheme.
    if (!protocol.empty()) p.protocol = protocol;
    p.host = xml::childText(node, "host");
    // Skipped before its port is read, so a bad port in an entry that is inactive or has no host
    // does not fail the file.
    if (p.host.empty()) continue;
    std::string port = xml::childText(node, "port");
    p.port = port.empty() ? 8080 : parsePort(port, file.string());
    p.user = xml::childText(node, "username");
    p.password = xml::childText(node, "password");
    p.nonProxyHosts = splitPatterns(xml::childText(node, "nonProxyHosts"));
    // The first active proxy of a protocol is the one in effect.
    bool taken = false;
    for (const auto& q : proxies) taken = taken || q.protocol == p.protocol;
    if (!taken) proxies.push_back(p);
  }
  return proxies;
}

std::vector<Proxy> readConfigFile(const fs::path& file) {
  std::optional<std::string> text = readSettingsFile(file, kMaxConfigFile, "configuration file");
  if (!text) return {};
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception& e) {
    throw ResolverError("Malformed configuration file " + file.string() + ": " + e.what());
  }
  if (!root.is_object()) throw ResolverError("Malformed configuration file " + file.string() + ": not a JSON object");
  std::optional<std::string> address = configValue(root, file, "httpProxy", "address");
  // Without an address the user and password are not looked up, so a reference in them that cannot
  // be read does no harm.
  if (!address || address->empty()) return {};
  Url u;
  try {
    u = Url::parse(*address);
  } catch (const ResolverError& e) {
    throw ResolverError("Invalid proxy address in " + file.string() + ": " + e.what());
  }
  if (u.scheme != "http" && u.scheme != "https")
    throw ResolverError("Unsupported proxy address in " + file.string() + ": " + u.withoutUserInfo());
  Proxy p;
  p.host = u.host;
  // The scheme of the address serves here to choose the default port: 443 for https, 80 for http.
  p.port = u.port.empty() ? (u.scheme == "https" ? 443 : 80) : parsePort(u.port, file.string());
  // The separate keys win over credentials written in the address, which fill in only for absent
  // keys.
  p.user = configValue(root, file, "httpProxy", "user").value_or(u.user);
  p.password = configValue(root, file, "httpProxy", "password").value_or(u.password);
  // One address serves both protocols, as two entries, because routeFor() matches a proxy by
  // protocol. Neither has non-proxy hosts.
  Proxy https = p;
  p.protocol = "http";
  https.protocol = "https";
  return {p, https};
}

void install(std::vector<Proxy> proxies) {
  std::lock_guard<std::mutex> lock(mutex);
  installed = std::move(proxies);
}

void setup() {
  std::vector<Proxy> proxies;
  // Installed only after the reading is done, so a malformed file throws and leaves the earlier
  // proxies in effect.
  if (auto home = mavenHome()) proxies = readMavenSettings(*home / "settings.xml");
  if (proxies.empty())
    if (auto config = configFile()) proxies = readConfigFile(*config);
  install(std::move(proxies));
}

std::optional<Route> routeFor(const std::string& url) {
  Url u = Url::parse(url);
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& p : installed) {
    // The first proxy of the URL's scheme decides. If one of its patterns matches the host, the
    // answer is a direct connection and later entries are not tried.
    if (p.protocol != u.scheme) continue;
    for (const auto& pattern : p.nonProxyHosts)
      if (hostMatches(u.host, pattern)) return std::nullopt;
    // Holds copies, so the route stays valid when install() replaces the list.
    return Route{"http://" + p.host + ":" + std::to_string(p.port), p.user, p.password};
  }
  return std::nullopt;
}

}  // namespace resolver::proxy
