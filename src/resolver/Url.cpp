/*
 * Splits a URL text into scheme, user information, host, port and path, and turns such input into
 * texts for messages and names for folders. fileUrlPath parses first and decodes the path
 * afterwards. Errors about URLs pass their text through shown, which works on raw text and so also
 * handles input that parse rejects. The segment checks stand apart from parsing: segmentProblem
 * gives a reason or none, and its callers turn that into a yes or no or into an UnsafePathError.
 */
#include "resolver/Url.hpp"

#include <cctype>
#include <optional>

#include "platform/Text.hpp"
#include "resolver/Cache.hpp"

namespace resolver {

namespace fs = std::filesystem;

namespace {

// A URL (or a text holding URLs) as a message shows it: without credentials, control characters escaped.
std::string shown(std::string_view text) { return platform::text::printable(withoutCredentials(text)); }

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values other than EOF, and a plain char above 127 can be
  // negative, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass and does not look again at what it produced, so "%2541" becomes "%41" and
// not "A". A "%" without two hex digits after it stays as it is: "100%" and "%zz" come back
// unchanged.
std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int h = hexValue(s[i + 1]), l = hexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        // The loop's own ++i steps over the remaining character of the escape.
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
  if (colon == std::string_view::npos || colon == 0) throw ResolverError("Not a URL: " + shown(text));
  // Lower case here lets the comparisons with "file" be exact: "FILE:/a" is taken as a file URL.
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // The short form "file:/a" has no authority, so host and port stay empty and the whole rest is
  // the path.
  if (url.scheme == "file" && !rest.starts_with("//")) {
    if (!rest.starts_with("/")) throw ResolverError("Not a file URL: " + shown(text));
    url.path = std::string(rest);
    return url;
  }
  if (!rest.starts_with("//")) throw ResolverError("Not a URL: " + shown(text));
  rest.remove_prefix(2);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
  // The last "@" ends the user information, so a password may hold one unescaped: "u:p@q@h" gives
  // user "u", password "p@q" and host "h".
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.hasUserInfo = true;
    std::string_view info = authority.substr(0, at);
    // The first colon parts user from password, so later colons belong to the password. Without
    // one, c is npos and the whole text is the user. Splitting comes before decoding, so that an
    // escaped "%3A" in a user name is not taken as the separator.
    std::size_t c = info.find(':');
    url.user = percentDecode(info.substr(0, c));
    if (c != std::string_view::npos) url.password = percentDecode(info.substr(c + 1));
    authority = authority.substr(at + 1);
  }
  std::size_t portColon = authority.rfind(':');
  // A colon inside the brackets of an IPv6 host starts no port: in "[::1]" a "]" follows the last
  // colon and the host stays whole, while "[::1]:80" gives port "80".
  if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
    url.port = std::string(authority.substr(portColon + 1));
    authority = authority.substr(0, portColon);
  }
  url.host = std::string(authority);
  if (url.host.empty() && url.scheme != "file")
    throw ResolverError("URL without a host: " + shown(Url(url).withoutUserInfo()));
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
  if (u.scheme != "file") throw ResolverError("Not a file URL: " + shown(u.withoutUserInfo()));
  if (!u.host.empty() && u.host != "localhost")
    throw ResolverError("File URL with a host: " + shown(u.withoutUserInfo()));
  // Decoded after the split, so an escaped "/" cannot shift where the host ends. parse leaves "?"
  // and "#" in the path, so here they become part of the file name.
  std::string path = percentDecode(u.path);
  // A decoded NUL would end the name that the system sees early: another file than the one named.
  if (path.find('\0') != std::string::npos)
    throw UnsafePathError("File URL with an escaped NUL: " + shown(u.withoutUserInfo()));
  return fs::path(path);
}

std::string withoutCredentials(std::string_view text) {
  // Word by word: a URL in a message ends at white space, quotes or brackets.
  static const std::string_view breaks = " \t\r\n\"'<>()[]{},;";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (breaks.find(text[i]) != std::string_view::npos) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && breaks.find(text[end]) == std::string_view::npos) ++end;
    std::string_view word = text.substr(i, end - i);
    i = end;
    // Where the authority begins: after "://", after the scheme of a URL written without "//", else at
    // the start (a word that may be "user:password@host/...").
    std::size_t start = 0;
    if (std::size_t slashes = word.find("://"); slashes != std::string_view::npos) {
      start = slashes + 3;
    } else {
      // In "http:u:p@h/x" there is no "://"; this test keeps "http:" out of what is cut away,
      // where a start of 0 would remove it too.
      for (std::string_view scheme : {"http:", "https:", "file:"})
        if (lower(word.substr(0, scheme.size())) == scheme) start = scheme.size();
    }
    std::size_t stop = word.find_first_of("/?#", start);
    std::size_t at = word.substr(0, stop).rfind('@');
    if (at == std::string_view::npos || at < start) {
      out += word;
      continue;
    }
    out += word.substr(0, start);
    out += word.substr(at + 1);
  }
  return out;
}

std::string displayPath(const fs::path& path) {
  std::string out;
  bool afterScheme = false;
  for (const auto& part : path) {
    std::string segment = part.string();
    if (afterScheme) {
      std::size_t at = segment.rfind('@');
      if (at != std::string::npos) segment = "***" + segment.substr(at);
    }
    afterScheme = segment == "http" || segment == "https";
    // The root of an absolute path is itself "/", and a second one must not follow it.
    if (!out.empty() && out.back() != '/') out += '/';
    out += segment;
  }
  return out;
}

std::string escapeCacheSegment(std::string_view segment) {
  static const std::string_view special = " %$&+,:;=?@<>#";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : segment) {
    auto c = static_cast<unsigned char>(ch);
    // Works on bytes: a space (0x20) becomes "%20", and each byte of a UTF-8 letter beyond ASCII
    // gets its own escape. "%" becomes "%25", so literal text cannot be mistaken for an escape.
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

namespace {

// A value as an error message shows it: quoted, control characters escaped, a long one cut short.
std::string shownValue(std::string_view value) {
  // Counted in bytes before escaping, so the quoted text can come out longer.
  constexpr std::size_t kShown = 80;
  return "\"" + platform::text::printable(value.substr(0, kShown)) + (value.size() > kShown ? "..." : "") + "\"";
}

// Why a name cannot be a path segment, or none when it can.
std::optional<std::string> segmentProblem(std::string_view value) {
  if (value.empty()) return "it is empty";
  if (value == "." || value == "..") return "it would leave its folder";
  if (value.size() > kMaxSegmentLength) return "it is longer than " + std::to_string(kMaxSegmentLength) + " characters";
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\') return "it holds a path separator";
    if (ch == ':') return "it holds a colon";
    // A URL decodes "%2F" to "/" and "%2E%2E" to "..": an escape could lead out of the repository.
    if (ch == '%') return "it holds a \"%\", which a URL would decode";
    if (ch == '?' || ch == '#') return std::string("it holds a \"") + ch + "\", which would end the path of a URL";
    if (c < 32 || c == 127) return "it holds a control character";
  }
  return std::nullopt;
}

// Does not return, so callers need no branch for the time after it.
[[noreturn]] void unsafe(std::string_view role, std::string_view value, std::string_view source,
                         const std::string& why) {
  std::string where = source.empty() ? "" : " in " + shown(source);
  throw UnsafePathError("Invalid " + std::string(role) + " " + shownValue(value) + where + ": " + why);
}

}  // namespace

bool isSafeSegment(std::string_view value) { return !segmentProblem(value); }

void requireSafeSegment(std::string_view value, std::string_view role, std::string_view source) {
  if (auto problem = segmentProblem(value)) unsafe(role, value, source, *problem);
}

void requireSafeGroup(std::string_view group, std::string_view source) {
  if (group.empty()) unsafe("group id", group, source, "it is empty");
  if (group.size() > kMaxSegmentLength)
    unsafe("group id", group, source, "it is longer than " + std::to_string(kMaxSegmentLength) + " characters");
  // Adjacent, leading or trailing dots give an empty part: for "a." the second round starts at 2,
  // the size of the text, where substr is still valid and gives "".
  std::size_t start = 0;
  while (true) {
    std::size_t dot = group.find('.', start);
    std::string_view part = group.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) unsafe("group id", group, source, "it has an empty part");
    if (auto problem = segmentProblem(part)) unsafe("group id", group, source, *problem);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

}  // namespace resolver
