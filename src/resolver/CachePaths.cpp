// Where a URL lives in the download cache, and how it is shown.
#include <string>
#include <vector>

#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace fs = std::filesystem;

// The reason is escaped before the base class sees it, because that class keeps line feeds: here
// one becomes \x0A and cannot break the message into lines.
DownloadError::DownloadError(std::string url, std::string reason)
    : ResolverError("Error downloading " + platform::text::printable(displayUrl(url)) + ": " +
                    platform::text::printable(reason)),
      url_(platform::text::printable(displayUrl(url))),
      reason_(platform::text::printable(reason)) {}

// A text that does not parse still gets a shown form, so an error about a malformed URL can quote
// it.
std::string displayUrl(const std::string& url) {
  try {
    return Url::parse(url).withoutUserInfo();
  } catch (const ResolverError&) {
    return withoutCredentials(url);  // not a URL we can take apart
  }
}

// Each part is checked before it joins the result: the scheme, one folder for user, host and port
// together, then the path segment by segment.
fs::path cachePathOf(const fs::path& root, const std::string& url) {
  Url u = Url::parse(url);
  const std::string shown = platform::text::printable(u.withoutUserInfo());
  if (u.scheme == "file" || u.host.empty()) throw ResolverError("Not a URL of a server: " + shown);
  requireSafeSegment(u.scheme, "URL scheme");
  std::string hostPart;
  if (u.hasUserInfo && !u.user.empty()) hostPart = escapeCacheSegment(u.user) + "@";
  hostPart += escapeCacheSegment(u.host);
  if (!u.port.empty()) hostPart += escapeCacheSegment(":" + u.port);
  // Tested after joining, since the joined text is what becomes a single folder name.
  if (hostPart == "." || hostPart == ".." || hostPart.find_first_of("/\\") != std::string::npos)
    throw UnsafePathError("URL host would leave the cache folder: " + shown);
  for (char ch : hostPart) {
    // The user name is decoded: an escaped NUL would end the folder's name early.
    auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) throw UnsafePathError("URL host holds a control character: " + shown);
  }
  fs::path result = root / u.scheme / hostPart;
  // The path keeps its "/" separators; every segment must stay inside its folder.
  std::string_view path = u.path;
  // With no segment to add, the result would be the host's folder instead of a file in it.
  if (path.empty() || path == "/") throw UnsafePathError("URL without a file name: " + shown);
  path.remove_prefix(1);
  std::size_t start = 0;
  // The loop also runs with start equal to the size, so a trailing slash yields an empty segment
  // and is refused: "a/" gives "a", then "".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..")
      throw UnsafePathError("URL path would leave the cache folder: " + shown);
    for (char ch : seg) {
      auto c = static_cast<unsigned char>(ch);
      if (ch == '\\' || c < 32 || c == 127)
        throw UnsafePathError("URL path holds a character not allowed in the cache: " + shown);
    }
    result /= escapeCacheSegment(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return result;
}

}  // namespace resolver
