/*
 * Parses, normalises and joins POSIX paths as lists of elements, and converts them to and from
 * file URIs. Results are built through the private constructor, which derives the text from the
 * elements, so equality and hashing can rely on the text alone. The empty path is held as one
 * empty element, a form that parse, normalize and resolve each treat specially. Going to a URI may
 * consult the working directory and the file system; coming from one ends in parse, which applies
 * the usual checks to the decoded text.
 */
#include "os/PlatformPath.hpp"

#include <sys/stat.h>

#include "os/Directories.hpp"
#include "os/Hashing.hpp"
#include "os/PathError.hpp"

namespace os {

namespace {

std::string joinText(bool absolute, const std::vector<std::string>& names) {
  std::string text = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += '/';
    text += names[i];
  }
  return text;
}

// Makes NUL visible as "\0" in the message; a raw one would cut off the text returned by what().
std::string shownText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "\\0";
    } else {
      out += c;
    }
  }
  return out;
}

// "/" passes so that separators survive, while "%", "?" and "#" do not: fromUri reads the first as
// an escape and refuses the other two when they appear raw.
bool isUriSafe(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case ';': case '=': case '_': case '~': case '@':
      return true;
    default:
      return false;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A failing stat, for instance on a missing path, counts as not a directory.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The members are initialised in declaration order, so text_ is joined from names_ after the move;
// reading the emptied parameter there would lose the elements.
PlatformPath::PlatformPath(bool absolute, std::vector<std::string> names)
    : absolute_(absolute), names_(std::move(names)), text_(joinText(absolute_, names_)) {}

PlatformPath PlatformPath::parse(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw InvalidPathError("Nul character not allowed: " + shownText(text));
  }
  // The loop below would yield no elements for this text, and front() needs at least one
  // character.
  if (text.empty()) return PlatformPath(false, {""});
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    names.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return PlatformPath(text.front() == '/', std::move(names));
}

PlatformPath PlatformPath::normalize() const {
  std::vector<std::string> out;
  out.reserve(names_.size());
  // The elements kept so far act as a stack: "a/../../b" pushes "a", pops it, keeps the second
  // ".." and ends as "../b", while "/a/../../b" drops that ".." and ends as "/b".
  for (const auto& name : names_) {
    if (name == ".") continue;
    if (name == "..") {
      // Kept ".." elements only ever stand at the front, so the last kept one is the only candidate.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute_) {
        out.push_back(name);
      }
      continue;
    }
    out.push_back(name);
  }
  // Restores the form parse gives the empty text, so "a/.." normalises to a path equal to the
  // parsed "".
  if (out.empty() && !absolute_) out.emplace_back();
  return PlatformPath(absolute_, std::move(out));
}

PlatformPath PlatformPath::resolve(std::string_view text) const {
  PlatformPath other = parse(text);
  if (other.absolute_) return other;
  if (text.empty()) return *this;
  std::vector<std::string> names = names_;
  if (names.size() == 1 && names[0].empty()) names.clear();  // the empty path adds nothing
  names.insert(names.end(), other.names_.begin(), other.names_.end());
  return PlatformPath(absolute_, std::move(names));
}

std::string PlatformPath::toUri() const {
  const std::string absolute = absolute_ ? text_ : pwd().toNIO().resolve(text_).toString();
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:///";
  for (std::size_t i = 1; i < absolute.size(); ++i) {
    // Unsigned, so that the shift below yields an index from 0 to 15 for bytes above 127 too. Each
    // byte of a UTF-8 sequence is escaped by itself: "é" becomes "%C3%A9".
    const auto c = static_cast<unsigned char>(absolute[i]);
    if (isUriSafe(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  if (uri.back() != '/' && isDirectory(absolute)) uri += '/';
  return uri;
}

PlatformPath PlatformPath::fromUri(std::string_view uri) {
  const std::string shown(uri);
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) throw std::invalid_argument("URI is not absolute: " + shown);
  std::string scheme(uri.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") throw std::invalid_argument("URI scheme is not \"file\": " + shown);
  std::string_view rest = uri.substr(colon + 1);
  if (rest.find('#') != std::string_view::npos) throw std::invalid_argument("URI has a fragment component: " + shown);
  if (rest.find('?') != std::string_view::npos) throw std::invalid_argument("URI has a query component: " + shown);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    if (!authority.empty() && authority != "localhost") {
      throw std::invalid_argument("URI has an authority component: " + shown);
    }
    // Without a slash after the authority there is no path, and the empty rest is refused just
    // below.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (rest.empty()) throw std::invalid_argument("URI path component is empty: " + shown);
  if (rest.front() != '/') throw std::invalid_argument("URI is not hierarchical: " + shown);
  std::string decoded;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      decoded += rest[i];
      continue;
    }
    // Both digits must lie inside the text, so an escape cut short at the end, such as "%4", gives
    // -1 and is refused.
    const int hi = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    const int lo = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0) throw std::invalid_argument("Malformed escape pair in URI: " + shown);
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Splitting happens after decoding, so "%2F" acts as a separator and "%00" fails with
  // InvalidPathError.
  return parse(decoded);
}

std::int32_t PlatformPath::hashCode() const { return textHash(text_); }

}  // namespace os
