#pragma once
// The absolute, normalised path of the system (os::Path), the chunks it joins with, and the family of all
// three path kinds (FilePath).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "os/PlatformPath.hpp"
#include "os/RelPath.hpp"

namespace os {

// The text form of a path and back. There is only the default one, but texts go through it so that the
// conversion has one place.
class PathSerializer {
 public:
  std::string serializeString(const PlatformPath& path) const { return path.toString(); }
  PlatformPath deserialize(std::string_view text) const { return PlatformPath::parse(text); }
};

// What an os::Path joins with: a relative path's ".." count and text.
class PathChunk {
 public:
  PathChunk(const RelPath& path) : ups_(path.ups()), text_(path.toString()) {}  // NOLINT: implicit on purpose
  PathChunk(const SubPath& path) : ups_(0), text_(path.toString()) {}           // NOLINT: implicit on purpose
  int ups() const { return ups_; }
  const std::string& text() const { return text_; }

 private:
  int ups_;
  std::string text_;
};

class FilePath;

class Path {
 public:
  // Requires an absolute (or drive-relative) platform path: otherwise
  // "requirement failed: <text> is not an absolute path". The value is kept as given.
  explicit Path(PlatformPath wrapped);

  // A text or platform path made into a path: fails with AbsolutePathOutsideRoot when more than half
  // of its elements are "..", is normalised, and must then be absolute.
  static Path apply(std::string_view text);
  static Path apply(const PlatformPath& path);
  // A text resolved against a base: absolute texts stand for themselves, relative ones join the base.
  static Path apply(std::string_view text, const Path& base);
  // A relative path joined to the base; an absolute one unchanged.
  static Path apply(const FilePath& path, const Path& base);

  // Joins a relative path: fails with AbsolutePathOutsideRoot when its ".." steps outnumber this path's
  // segments; the result is normalised.
  Path operator/(const PathChunk& chunk) const;

  const std::string& toString() const { return wrapped_.toString(); }
  const PlatformPath& toNIO() const { return wrapped_; }
  std::string toURI() const { return wrapped_.toUri(); }
  std::size_t segmentCount() const { return wrapped_.nameCount(); }
  const std::string& getSegment(std::size_t i) const { return wrapped_.name(i); }
  std::int32_t hashCode() const { return wrapped_.hashCode(); }

  friend bool operator==(const Path& a, const Path& b) { return a.wrapped_ == b.wrapped_; }

  // The serializer of every thread (nothing installs another one).
  static const PathSerializer& pathSerializer();
  // The text of the working directory's drive root; empty on hosts whose root is "/".
  static const std::string& driveRoot();
  // True when the host has drive roots and the text starts at the root of the current drive.
  static bool driveRelative(std::string_view text);
  // The element texts of a platform path without "." and empty elements.
  static std::vector<std::string> chunkify(const PlatformPath& path);

 private:
  PlatformPath wrapped_;
};

// One of the three path kinds.
class FilePath {
 public:
  using Value = std::variant<Path, RelPath, SubPath>;
  FilePath(Path path) : value_(std::move(path)) {}        // NOLINT: implicit on purpose
  FilePath(RelPath path) : value_(std::move(path)) {}     // NOLINT: implicit on purpose
  FilePath(SubPath path) : value_(std::move(path)) {}     // NOLINT: implicit on purpose

  // An absolute text gives a Path; a relative one a SubPath, or a RelPath when it climbs with "..".
  static FilePath apply(std::string_view text);

  const Value& value() const { return value_; }
  std::string toString() const;
  friend bool operator==(const FilePath& a, const FilePath& b);

 private:
  Value value_;
};

// Shorter paths first, then by the segments in UTF-16 order: negative, zero or positive.
int pathOrdering(const Path& a, const Path& b);

}  // namespace os

template <>
struct std::hash<os::Path> {
  std::size_t operator()(const os::Path& p) const noexcept { return std::hash<os::PlatformPath>()(p.toNIO()); }
};
