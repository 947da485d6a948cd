/*
 * Turns texts and platform paths into absolute, normalised paths and joins relative ones onto
 * them. The apply functions parse, bound the ".." elements, normalise, and leave the absolute
 * check to the constructor. Joining goes through PathChunk, whose ".." count is compared with the
 * base before the texts are resolved. FilePath picks one of the three kinds for a text and
 * dispatches on it with std::visit.
 */
#include "os/Path.hpp"

#include <algorithm>

#include "os/Directories.hpp"
#include "os/PathError.hpp"
#include "platform/Utf16.hpp"

namespace os {

Path::Path(PlatformPath wrapped) : wrapped_(std::move(wrapped)) {
  if (!wrapped_.isAbsolute() && !driveRelative(wrapped_.toString())) {
    throw RequirementError(wrapped_.toString() + " is not an absolute path");
  }
}

Path Path::apply(std::string_view text) {
  if (driveRelative(text)) return apply(pathSerializer().deserialize(driveRoot() + std::string(text)));
  return apply(pathSerializer().deserialize(text));
}

Path Path::apply(const PlatformPath& path) {
  // Counts ".." anywhere against half of all elements: a cheap bound, not a simulation of the climb.
  const auto ups = static_cast<std::size_t>(std::count(path.names().begin(), path.names().end(), ".."));
  // With "/a/../.." two ups exceed 3 / 2 = 1 and the path is refused; "/../a" passes with 1
  // against 1 and normalises to "/a".
  if (ups > path.nameCount() / 2) throw PathError::AbsolutePathOutsideRoot();
  return Path(path.normalize());
}

Path Path::apply(std::string_view text, const Path& base) { return apply(FilePath::apply(text), base); }

Path Path::apply(const FilePath& path, const Path& base) {
  return std::visit(
      [&](const auto& p) -> Path {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Path>) {
          return p;
        } else {
          return base / p;
        }
      },
      path.value());
}

Path Path::operator/(const PathChunk& chunk) const {
  // Checked before resolving, because normalize() silently drops a ".." at the root: "/a" joined
  // with "../.." would otherwise become "/".
  if (static_cast<std::size_t>(chunk.ups()) > wrapped_.nameCount()) throw PathError::AbsolutePathOutsideRoot();
  return Path(wrapped_.resolve(chunk.text()).normalize());
}

const PathSerializer& Path::pathSerializer() {
  static const PathSerializer serializer;
  return serializer;
}

const std::string& Path::driveRoot() {
  // POSIX hosts have the single root "/", so there is no drive.
  static const std::string root;
  // While this is empty, driveRelative() is false for every text and the drive branches are not
  // taken.
  return root;
}

bool Path::driveRelative(std::string_view text) {
  const std::string& drive = driveRoot();
  return !drive.empty() && !text.empty() && (text.front() == '/' || text.front() == '\\');
}

std::vector<std::string> Path::chunkify(const PlatformPath& path) {
  std::vector<std::string> out;
  out.reserve(path.nameCount());
  for (const auto& name : path.names()) {
    // A relative path that cancels out, such as "a/..", normalises to one empty element; skipping
    // it leaves no segments at all.
    if (name != "." && !name.empty()) out.push_back(name);
  }
  return out;
}

FilePath FilePath::apply(std::string_view text) {
  // Absolute texts must leave here, since RelPath::apply throws on them.
  if (Path::driveRelative(text) || Path::pathSerializer().deserialize(text).isAbsolute()) return Path::apply(text);
  RelPath relative = RelPath::apply(text);
  // The count is taken after normalising, so "a/../b" becomes the SubPath "b" while "../b" stays a
  // RelPath.
  if (relative.ups() == 0) return relative.asSubPath();
  return relative;
}

std::string FilePath::toString() const {
  return std::visit([](const auto& p) { return std::string(p.toString()); }, value_);
}

bool operator==(const FilePath& a, const FilePath& b) {
  return std::visit(
      [](const auto& x, const auto& y) -> bool {
        using X = std::decay_t<decltype(x)>;
        using Y = std::decay_t<decltype(y)>;
        // An absolute path never equals a relative one. A RelPath and a SubPath do reach the
        // comparison below, where they are equal if ups is 0 and the segments match.
        if constexpr (std::is_same_v<X, Path> != std::is_same_v<Y, Path>) {
          return false;
        } else {
          return x == y;
        }
      },
      a.value(), b.value());
}

int pathOrdering(const Path& a, const Path& b) {
  const std::size_t ca = a.segmentCount();
  const std::size_t cb = b.segmentCount();
  // The count decides before any text does, so "/z" sorts ahead of "/a/b".
  if (ca != cb) return ca < cb ? -1 : 1;
  for (std::size_t i = 0; i < ca; ++i) {
    const int c = platform::utf16::compare(a.getSegment(i), b.getSegment(i));
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace os
