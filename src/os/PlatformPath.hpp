#pragma once
// A parsed path of the host file system (POSIX syntax): absolute or relative, a list of name elements.
// Purely lexical: nothing here touches the file system except the directory test of the URI form.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class PlatformPath {
 public:
  // Splits the text at "/": a leading "/" makes it absolute, runs of "/" count as one, a trailing "/" is
  // dropped, "." and ".." are kept. The empty text is a relative path of one empty element.
  // A text holding the NUL character fails with InvalidPathError.
  static PlatformPath parse(std::string_view text);

  // The path of a "file:" URI; fails with std::invalid_argument when the URI names no local file path.
  static PlatformPath fromUri(std::string_view uri);

  bool isAbsolute() const { return absolute_; }
  std::size_t nameCount() const { return names_.size(); }
  const std::string& name(std::size_t i) const { return names_.at(i); }
  const std::vector<std::string>& names() const { return names_; }

  // The elements joined by "/", with a leading "/" when absolute.
  const std::string& toString() const { return text_; }

  // Removes "." elements and each ".." with the element before it; at the root a ".." is dropped, in a
  // relative path leading ".." elements stay.
  PlatformPath normalize() const;

  // An absolute text gives that path, the empty text this path, anything else this path's elements
  // followed by the text's.
  PlatformPath resolve(std::string_view text) const;

  // The file URI: "file://" and the absolute path with every byte outside the unreserved set as %XX,
  // and "/" at the end when the path names an existing directory. A relative path is taken against
  // the working directory first.
  std::string toUri() const;

  // The same location as a std::filesystem path, for the file operations of other packages.
  std::filesystem::path stdPath() const { return std::filesystem::path(text_); }

  friend bool operator==(const PlatformPath& a, const PlatformPath& b) { return a.text_ == b.text_; }
  std::int32_t hashCode() const;

 private:
  PlatformPath(bool absolute, std::vector<std::string> names);

  bool absolute_ = false;
  std::vector<std::string> names_;
  std::string text_;
};

}  // namespace os

template <>
struct std::hash<os::PlatformPath> {
  std::size_t operator()(const os::PlatformPath& p) const noexcept { return std::hash<std::string>()(p.toString()); }
};
