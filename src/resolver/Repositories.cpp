// The repository list: Maven Central by default, or what COURSIER_REPOSITORIES / coursier.repositories say.
#include <cctype>
#include <string>

#include "platform/Environment.hpp"
#include "platform/Properties.hpp"
#include "resolver/Cache.hpp"
#include "resolver/Url.hpp"

namespace resolver {

namespace {

// Stops at a single character and right after a scheme's colon, so a bare "x:/" keeps its slash,
// while "/srv/m2//" becomes "/srv/m2".
std::string withoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/' && !s.ends_with(":/") && !s.ends_with("://")) s.pop_back();
  return s;
}

// file:///x in its ASCII form, from an absolute path.
std::string fileUrlOf(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : path) {
    // Unsigned because isalnum is undefined for negative values and the shift must give an index
    // from 0 to 15. A space (0x20) becomes "%20", and a "%" in the path becomes "%25".
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool Repository::isLocal() const { return root.starts_with("file:"); }

Repository mavenCentral() { return Repository{"https://repo1.maven.org/maven2"}; }

Repository repositoryOf(const std::string& text) {
  if (text.starts_with("/")) return Repository{withoutTrailingSlashes(fileUrlOf(text))};
  std::size_t colon = text.find(':');
  std::string scheme;
  for (char c : text.substr(0, colon == std::string::npos ? 0 : colon))
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http" || scheme == "https") {
    Url u = Url::parse(text);  // fails for a URL without a host
    (void)u;
    return Repository{withoutTrailingSlashes(text)};
  }
  if (scheme == "file") {
    fileUrlPath(text);  // fails for a file URL with a host
    return Repository{withoutTrailingSlashes(text)};
  }
  throw ResolverError("Unsupported repository: \"" + displayUrl(text) +
                      "\" (expected central, default, an http(s):// or file: URL, or an absolute path)");
}

// One whitespace character anywhere makes whitespace the separator for the whole text, and "|" is
// then part of an entry: "a|b" gives two entries, but "a b|c" gives "a" and "b|c". Order and
// duplicates are kept.
std::vector<Repository> parseRepositories(const std::string& text) {
  bool hasSpace = false;
  for (char c : text)
    if (std::isspace(static_cast<unsigned char>(c))) hasSpace = true;
  std::vector<std::string> entries;
  std::string current;
  for (char c : text) {
    bool separator = hasSpace ? std::isspace(static_cast<unsigned char>(c)) != 0 : c == '|';
    if (separator) {
      // Repeated, leading and trailing separators yield no entry.
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);

  std::vector<Repository> repositories;
  for (const auto& entry : entries) {
    if (entry == "central" || entry == "default") {
      repositories.push_back(mavenCentral());
    } else if (entry == "ivy2local" || entry == "ivy2Local") {
      continue;  // the Ivy layout is not searched
    } else {
      repositories.push_back(repositoryOf(entry));
    }
  }
  return repositories;
}

// The environment variable wins over the property, and an empty value of either counts as unset.
// Maven Central stands in only when neither is set: a text naming just "ivy2local" gives an empty
// list.
std::vector<Repository> defaultRepositories() {
  std::optional<std::string> spec;
  if (auto v = platform::env::get("COURSIER_REPOSITORIES"); v && !v->empty()) spec = v;
  else if (auto p = platform::properties::get("coursier.repositories"); p && !p->empty()) spec = p;
  if (!spec) return {mavenCentral()};
  return parseRepositories(*spec);
}

}  // namespace resolver
