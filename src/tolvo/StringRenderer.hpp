#pragma once
// The renderer of every JSON text of the system: a record of its two settings that renders into a fresh,
// empty text of its own.

#include <cstddef>
#include <string>

#include "tolvo/BaseCharRenderer.hpp"

namespace tolvo {

namespace detail {
// Holds the sink, so that it exists before the renderer that writes into it.
struct StringSink {
  std::string text;
};
}  // namespace detail

class StringRenderer : private detail::StringSink, public BaseCharRenderer {
 public:
  explicit StringRenderer(int indent = -1, bool escapeUnicode = false)
      : BaseCharRenderer(text, indent, escapeUnicode), indent_(indent), escapeUnicode_(escapeUnicode) {}

  int indent() const { return indent_; }
  bool escapeUnicode() const { return escapeUnicode_; }
  // The text rendered so far.
  const std::string& output() const { return text; }

  // Equal settings; the text rendered takes no part.
  bool operator==(const StringRenderer& other) const {
    return indent_ == other.indent_ && escapeUnicode_ == other.escapeUnicode_;
  }
  std::size_t hashCode() const { return static_cast<std::size_t>(indent_) * 31 + (escapeUnicode_ ? 1 : 0); }
  // For example "StringRenderer(-1,false)".
  std::string toString() const {
    return "StringRenderer(" + std::to_string(indent_) + "," + (escapeUnicode_ ? "true" : "false") + ")";
  }
  static std::string companionName() { return "StringRenderer"; }

 private:
  int indent_;
  bool escapeUnicode_;
};

}  // namespace tolvo
