#pragma once
// The JSON text renderer: a JSON visitor that writes compact (indent -1) or indented text into a text sink.
// Text is collected in an element buffer and reaches the sink when the top-level value is complete, and
// whenever more than 1000 characters have piled up inside a container.
//
// Every operation that renders a value returns the sink (a std::string*) as its result.

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "tolvo/JsVisitor.hpp"
#include "vestrel/core/CharBuilder.hpp"

namespace tolvo {

class BaseCharRenderer : public JsVisitor {
 public:
  // indent: -1 for compact text, else the spaces per nesting level; escapeUnicode: write every character
  // from 0x80 up as \u escapes.
  BaseCharRenderer(std::string& out, int indent, bool escapeUnicode);
  BaseCharRenderer(const BaseCharRenderer&) = delete;
  BaseCharRenderer& operator=(const BaseCharRenderer&) = delete;

  std::unique_ptr<vestrel::core::ArrVisitor> visitArray(int length, int index) override;
  std::unique_ptr<vestrel::core::ObjVisitor> visitJsonableObject(int length, int index) override;
  std::any visitNull(int index) override;
  std::any visitTrue(int index) override;
  std::any visitFalse(int index) override;
  std::any visitInt32(std::int32_t i, int index);
  std::any visitFloat64(double d, int index) override;
  // An absent text renders as null.
  std::any visitString(std::optional<std::string_view> text, int index) override;
  std::any visitNonNullString(std::string_view text, int index);

 private:
  class RendererArrVisitor;
  class RendererObjVisitor;

  std::any result() { return out_; }
  // Writes the pending marks: comma, then line break, then opening quote.
  void flushBuffer();
  void renderIndent();
  // Hands the element buffer to the sink: always at depth 0, past 1000 characters deeper.
  void flushCharBuilder() { elemBuilder_.writeOutToIfLongerThan(*out_, depth_ == 0 ? 0 : 1000); }
  void appendLiteral(const char* text, int length);
  void appendDigits(std::int64_t value);
  void closeContainer(char bracket);

  std::string* out_;
  int indent_;
  bool escapeUnicode_;
  vestrel::core::CharBuilder elemBuilder_;
  int depth_ = 0;
  bool commaBuffered_ = false;
  bool indentBuffered_ = false;
  bool quoteBuffered_ = false;
  bool visitingKey_ = false;
};

}  // namespace tolvo
