#pragma once
// The relative forms of a path: RelPath (leading ".." steps and segments) and SubPath (segments only).
// A RelPath without ".." steps and a SubPath of the same segments are equal and hash equally.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class SubPath;

class RelPath {
 public:
  // Fails with "requirement failed: ups must be non-negative, ..." when ups < 0. The segments are taken
  // as given.
  RelPath(std::vector<std::string> segments, int ups);

  // A relative text, normalised: its ".." steps become ups, the other elements the segments.
  // An absolute text fails with "requirement failed: <text> is not a relative path".
  static RelPath apply(std::string_view text);

  const std::vector<std::string>& segments() const { return segments_; }
  int ups() const { return ups_; }

  // The same segments as a SubPath; fails unless ups is 0.
  SubPath asSubPath() const;

  // ".." ups times, then the segments, joined by "/".
  std::string toString() const;
  std::int32_t hashCode() const;

  friend bool operator==(const RelPath& a, const RelPath& b) {
    return a.ups_ == b.ups_ && a.segments_ == b.segments_;
  }

 private:
  std::vector<std::string> segments_;
  int ups_;
};

class SubPath {
 public:
  explicit SubPath(std::vector<std::string> segments) : segments_(std::move(segments)) {}

  const std::vector<std::string>& segments() const { return segments_; }
  // The segments joined by "/".
  std::string toString() const;
  std::int32_t hashCode() const;

  friend bool operator==(const SubPath& a, const SubPath& b) { return a.segments_ == b.segments_; }
  friend bool operator==(const RelPath& a, const SubPath& b) { return a.ups() == 0 && a.segments() == b.segments_; }

 private:
  std::vector<std::string> segments_;
};

// ".." (one step up), the empty relative path and the empty sub-path.
const RelPath& up();
const RelPath& rel();
const SubPath& sub();

// By ups, then segment count, then the segments in UTF-16 order: negative, zero or positive.
int relPathOrdering(const RelPath& a, const RelPath& b);
// By segment count, then the segments in UTF-16 order.
int subPathOrdering(const SubPath& a, const SubPath& b);

}  // namespace os

template <>
struct std::hash<os::RelPath> {
  std::size_t operator()(const os::RelPath& p) const noexcept { return static_cast<std::size_t>(p.hashCode()); }
};
template <>
struct std::hash<os::SubPath> {
  std::size_t operator()(const os::SubPath& p) const noexcept { return static_cast<std::size_t>(p.hashCode()); }
};
