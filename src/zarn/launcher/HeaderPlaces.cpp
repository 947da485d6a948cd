#include "zarn/launcher/HeaderPlaces.hpp"

namespace zarn::launcher {

namespace {

constexpr std::string_view kMarker = "//|";
constexpr std::string_view kMarkerWithBlank = "//| ";

// The parser's own line ends beside "\r" and "\n": the length of U+0085, U+2028 or U+2029 at i, else 0.
std::size_t unicodeBreakAt(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  if (rest.substr(0, 2) == "\xC2\x85") return 2;
  if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

// The bytes of the UTF-8 character whose first byte is at i (1 for a stray byte).
std::size_t characterLength(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80 && n < 4) ++n;
  return n;
}

}  // namespace

HeaderForm headerFormOf(const std::string& fileName) {
  return fileName.ends_with(".yaml") ? HeaderForm::WholeFile : HeaderForm::MarkedLines;
}

// Where a walk through the text stands: its byte, the parser's line there, and the file's place.
struct HeaderPlaces::Cursor {
  std::size_t offset = 0;
  std::size_t parserLine = 0;
  Place file;
};

HeaderPlaces::Cursor HeaderPlaces::start() const {
  Cursor cursor;
  if (form_ == HeaderForm::MarkedLines) {
    cursor.file.column += (header_.empty() || header_.front() == '\n') ? kMarker.size() : kMarkerWithBlank.size();
  }
  return cursor;
}

void HeaderPlaces::step(Cursor& cursor) const {
  const std::size_t i = cursor.offset;
  const char c = header_[i];
  if (c == '\n' || c == '\r') {
    cursor.offset += (c == '\r' && i + 1 < header_.size() && header_[i + 1] == '\n') ? 2 : 1;
    ++cursor.parserLine;
    ++cursor.file.line;
    cursor.file.column = 1;
    if (form_ == HeaderForm::MarkedLines) {
      const bool empty = cursor.offset >= header_.size() || header_[cursor.offset] == '\n';
      cursor.file.column += empty ? kMarker.size() : kMarkerWithBlank.size();
    }
  } else if (const std::size_t n = unicodeBreakAt(header_, i)) {
    cursor.offset += n;
    ++cursor.parserLine;
    ++cursor.file.column;
  } else {
    cursor.offset += characterLength(header_, i);
    ++cursor.file.column;
  }
}

HeaderPlaces::Place HeaderPlaces::ofMark(std::size_t line, std::size_t column) const {
  Cursor cursor = start();
  while (cursor.parserLine < line && cursor.offset < header_.size()) step(cursor);
  Place place = cursor.file;
  place.line += line - cursor.parserLine;  // past the end of the text, where the parser's last mark may be
  place.column += column;
  return place;
}

HeaderPlaces::Place HeaderPlaces::ofOffset(std::size_t offset) const {
  Cursor cursor = start();
  while (cursor.offset < offset && cursor.offset < header_.size()) step(cursor);
  return cursor.file;
}

}  // namespace zarn::launcher
