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

// Percent-escapes the bytes of a cache path segment the way coursier does.
std::string escapeCacheSegment(std::string_view segment);

// A name taken from a POM or a URL that becomes one path segment: non-empty, not "." or "..", without
// "/", "\", ":" or control characters. UnsafePathError naming the role ("artifact id", ...) otherwise.
void requireSafeSegment(std::string_view value, std::string_view role);

// A group id: dot-separated safe segments.
void requireSafeGroup(std::string_view group);

}  // namespace resolver
