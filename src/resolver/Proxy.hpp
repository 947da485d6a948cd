#pragma once
// The HTTP proxies of the process: read once from the user's Maven settings or coursier's configuration
// file, then used for every later transfer.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace resolver::proxy {

struct Proxy {
  std::string protocol = "http";  // the protocol of the URLs it serves: "http" or "https"
  std::string host;
  int port = 0;
  std::string user;      // empty: no authentication
  std::string password;
  std::vector<std::string> nonProxyHosts;  // host patterns, "*" a wildcard
  bool operator==(const Proxy&) const = default;
};

// The proxy to reach a URL through, if any.
struct Route {
  std::string proxyUrl;  // "http://host:port", without credentials
  std::string user;
  std::string password;
};

// Reads the settings and installs them for the process (replacing earlier ones). A malformed file fails.
void setup();

// The settings.xml proxies in effect for http and https (none when the file has none). ResolverError when
// the file is malformed.
std::vector<Proxy> readMavenSettings(const std::filesystem::path& settingsXml);
// The proxy of coursier's JSON configuration file (keys httpProxy.address, httpProxy.user, httpProxy.password).
std::vector<Proxy> readConfigFile(const std::filesystem::path& configJson);

// Installs proxies for the process; an empty list removes them.
void install(std::vector<Proxy> proxies);

// The route to a URL under the installed proxies: none when no proxy serves its protocol or its host is a
// non-proxy host.
std::optional<Route> routeFor(const std::string& url);

// Whether a host matches a nonProxyHosts pattern ("*" matches any run of characters; case-insensitive).
bool hostMatches(const std::string& host, const std::string& pattern);

}  // namespace resolver::proxy
