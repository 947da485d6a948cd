#pragma once
// The parts of a URL that the cache and the transport need, and the checks that keep names taken from URLs
// and POMs inside the cache folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace resolver {

struct Url {
  std::string scheme;    // lower case: "https", "http", "file"
  std::string user;      // empty when absent
  std::string password;  // empty when absent
  bool hasUserInfo = false;
  std::string host;      // without the port
  std::string port;      // empty when absent
  std::string path;      // from the first "/" after the host, query and fragment included

  // proto://[user[:password]@]host[:port]/path; file: URLs also as file:/path. ResolverError otherwise.
  static Url parse(std::string_view text);
  // The URL without user information: what messages and the progress display show.
  std::string withoutUserInfo() const;
};

// The local path of a file: URL (percent escapes decoded).
std::filesystem::path fileUrlPath(std::string_view url);

// The text with the user information taken out of every URL in it, also out of URLs too malformed to
// parse: "https://u:p@h/x" gives "https://h/x", "http:u:p@h/x" gives "http:h/x". What messages show.
std::string withoutCredentials(std::string_view text);

// A download-cache path as messages show it: the user name that coursier keeps in the host folder
// ("http/user@host") written "***@host".
std::string displayPath(const std::filesystem::path& path);

// Percent-escapes the bytes of a cache path segment the way coursier does.
std::string escapeCacheSegment(std::string_view segment);

// The longest name that may become a path segment: the system's limit on one name, far above any real
// coordinate.
inline constexpr std::size_t kMaxSegmentLength = 255;

// A name taken from a POM or a URL that becomes one path segment of a repository or of the cache: not
// empty, not "." or "..", at most kMaxSegmentLength bytes, and without "/", "\", ":", control characters,
// and the characters that a URL would give another meaning ("%" escapes, "?" and "#" end the path).
// UnsafePathError naming the role ("artifact id", ...), the value and the source (a POM's URL; may be
// empty) otherwise.
void requireSafeSegment(std::string_view value, std::string_view role, std::string_view source = {});
bool isSafeSegment(std::string_view value);

// A group id: dot-separated safe segments.
void requireSafeGroup(std::string_view group, std::string_view source = {});

}  // namespace resolver
