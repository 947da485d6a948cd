#include "resolver/Url.hpp"

#include <cctype>

#include "resolver/Cache.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hexValue(s[i + 1]), l = hexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

Url Url::parse(std::string_view text) {
  Url url;
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) throw ResolverError("Not a URL: " + std::string(text));
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (url.scheme == "file" && !rest.starts_with("//")) {
    if (!rest.starts_with("/")) throw ResolverError("Not a file URL: " + std::string(text));
    url.path = std::string(rest);
    return url;
  }
  if (!rest.starts_with("//")) throw ResolverError("Not a URL: " + std::string(text));
  rest.remove_prefix(2);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.hasUserInfo = true;
    std::string_view info = authority.substr(0, at);
    std::size_t c = info.find(':');
    url.user = percentDecode(info.substr(0, c));
    if (c != std::string_view::npos) url.password = percentDecode(info.substr(c + 1));
    authority = authority.substr(at + 1);
  }
  std::size_t portColon = authority.rfind(':');
  if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
    url.port = std::string(authority.substr(portColon + 1));
    authority = authority.substr(0, portColon);
  }
  url.host = std::string(authority);
  if (url.host.empty() && url.scheme != "file") throw ResolverError("URL without a host: " + Url(url).withoutUserInfo());
  return url;
}

std::string Url::withoutUserInfo() const {
  if (scheme == "file" && host.empty()) return "file://" + path;
  std::string s = scheme + "://" + host;
  if (!port.empty()) s += ":" + port;
  return s + path;
}

fs::path fileUrlPath(std::string_view url) {
  Url u = Url::parse(url);
  if (u.scheme != "file") throw ResolverError("Not a file URL: " + u.withoutUserInfo());
  if (!u.host.empty() && u.host != "localhost") throw ResolverError("File URL with a host: " + u.withoutUserInfo());
  return fs::path(percentDecode(u.path));
}

std::string escapeCacheSegment(std::string_view segment) {
  static const std::string_view special = " %$&+,:;=?@<>#";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    if (c > 127 || special.find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void requireSafeSegment(std::string_view value, std::string_view role) {
  auto fail = [&](const std::string& why) {
    throw UnsafePathError("Invalid " + std::string(role) + " \"" + std::string(value) + "\": " + why);
  };
  if (value.empty()) fail("it is empty");
  if (value == "." || value == "..") fail("it would leave its folder");
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\') fail("it holds a path separator");
    if (ch == ':') fail("it holds a colon");
    if (c < 32 || c == 127) fail("it holds a control character");
  }
}

void requireSafeGroup(std::string_view group) {
  if (group.empty()) throw UnsafePathError("Invalid group id \"\": it is empty");
  std::size_t start = 0;
  while (true) {
    std::size_t dot = group.find('.', start);
    std::string_view part = group.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) throw UnsafePathError("Invalid group id \"" + std::string(group) + "\": it has an empty part");
    try {
      requireSafeSegment(part, "group id");
    } catch (const UnsafePathError&) {
      throw UnsafePathError("Invalid group id \"" + std::string(group) + "\": it would leave its folder");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

}  // namespace resolver
