#pragma once
// Places in a build file for the places that the YAML parser gives in its header text, so that a message
// points where an editor shows the file.

#include <cstddef>
#include <string>
#include <string_view>

namespace zarn::launcher {

// How a header's text stands in its file: build.zarn.yaml is the text itself; in build.zarn each line of the
// text follows the "//| " marker of its line of the file (the bare "//|" of an empty one).
enum class HeaderForm { WholeFile, MarkedLines };

// The form of the header of a build file of that name: a ".yaml" file is read whole.
HeaderForm headerFormOf(const std::string& fileName);

class HeaderPlaces {
 public:
  // A place in the file, lines and columns (in characters) counted from 1.
  struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
  };

  // Over a header text that outlives this object.
  HeaderPlaces(std::string_view header, HeaderForm form) : header_(header), form_(form) {}

  // The place of the parser's line and column (counted from 0; it also ends a line at U+0085, U+2028 and
  // U+2029, which a file's lines go on past).
  Place ofMark(std::size_t line, std::size_t column) const;
  // The place of the character at a byte offset of the text.
  Place ofOffset(std::size_t offset) const;

 private:
  struct Cursor;
  Cursor start() const;
  void step(Cursor& cursor) const;

  std::string_view header_;
  HeaderForm form_;
};

}  // namespace zarn::launcher
