/*
 * Holds relative paths as a count of upward steps plus plain segments. RelPath::apply gets this
 * split from a normalised platform path, and text, hash and ordering are computed from the two
 * parts on demand. SubPath is the case without upward steps and shares the same helpers, which
 * keeps its text and hash in line with those of a RelPath whose ups is 0.
 */
#include "os/RelPath.hpp"

#include "os/Hashing.hpp"
#include "os/Path.hpp"
#include "os/PathError.hpp"
#include "os/PlatformPath.hpp"
#include "platform/Utf16.hpp"

namespace os {

namespace {

std::string relText(const std::vector<std::string>& segments, int ups) {
  std::string text;
  bool first = true;
  const auto add = [&](const std::string& part) {
    if (!first) text += '/';
    text += part;
    first = false;
  };
  // A negative count adds no steps, so the constructor can use this text in its error message
  // before the object is valid.
  for (int i = 0; i < ups; ++i) add("..");
  for (const auto& s : segments) add(s);
  return text;
}

int compareSegments(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int c = platform::utf16::compare(a[i], b[i]);
    if (c != 0) return c;
  }
  return 0;
}

}  // namespace

RelPath::RelPath(std::vector<std::string> segments, int ups) : segments_(std::move(segments)), ups_(ups) {
  if (ups_ < 0) {
    // Uses the member because the parameter has already been moved from.
    throw RequirementError("ups must be non-negative, but it is " + std::to_string(ups_) + " in " +
                           relText(segments_, ups_));
  }
}

RelPath RelPath::apply(std::string_view text) {
  const PlatformPath parsed = Path::pathSerializer().deserialize(text);
  if (parsed.isAbsolute() || Path::driveRelative(text)) {
    throw RequirementError(parsed.toString() + " is not a relative path");
  }
  int ups = 0;
  std::vector<std::string> segments;
  // Normalising leaves ".." only at the front, so a bare count loses no order: "a/../../b/c"
  // becomes "../b/c", stored as ups 1 and the segments "b" and "c".
  for (auto& element : Path::chunkify(parsed.normalize())) {
    if (element == "..") {
      ++ups;
    } else {
      segments.push_back(std::move(element));
    }
  }
  return RelPath(std::move(segments), ups);
}

SubPath RelPath::asSubPath() const {
  if (ups_ != 0) {
    throw RequirementError("ups must be zero, but it is " + std::to_string(ups_) + " in " + toString());
  }
  return SubPath(segments_);
}

std::string RelPath::toString() const { return relText(segments_, ups_); }

std::int32_t RelPath::hashCode() const {
  // The sum is made unsigned so that it wraps instead of overflowing. With ups 0 it equals the
  // SubPath hash of the same segments, as their equality requires.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(segmentsHash(segments_)) + static_cast<std::uint32_t>(ups_));
}

std::string SubPath::toString() const { return relText(segments_, 0); }

std::int32_t SubPath::hashCode() const { return segmentsHash(segments_); }

const RelPath& up() {
  static const RelPath value({}, 1);
  return value;
}

const RelPath& rel() {
  static const RelPath value({}, 0);
  return value;
}

const SubPath& sub() {
  static const SubPath value({});
  return value;
}

int relPathOrdering(const RelPath& a, const RelPath& b) {
  // Fewer upward steps come first whatever the length, so "x/y/z" sorts before "../a".
  if (a.ups() != b.ups()) return a.ups() < b.ups() ? -1 : 1;
  return compareSegments(a.segments(), b.segments());
}

int subPathOrdering(const SubPath& a, const SubPath& b) { return compareSegments(a.segments(), b.segments()); }

}  // namespace os
