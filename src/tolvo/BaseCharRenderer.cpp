/*
 * Renders visits as JSON text, with the renderer itself serving as the visitor for nested values
 * and keys. Commas, line breaks with their indent, and opening key quotes are held as flags when
 * they become due; the next value or opening bracket writes them through flushBuffer, in that
 * order. Text gathers in elemBuilder_, and flushCharBuilder is called after each finished scalar
 * or container.
 */
#include "tolvo/BaseCharRenderer.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "tolvo/DoubleToDecimalChar.hpp"
#include "tolvo/RenderUtils.hpp"

namespace tolvo {
namespace {

// Conversions that saturate at the bounds of the target type; NaN never reaches them.
std::int32_t saturatingInt32(double d) {
  // Converting an out-of-range double to an integer is undefined in C++, so the bounds are
  // answered before the cast.
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

std::int64_t saturatingInt64(double d) {
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();  // 2^63 and above
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

class BaseCharRenderer::RendererArrVisitor final : public vestrel::core::ArrVisitor {
 public:
  explicit RendererArrVisitor(BaseCharRenderer& r) : r_(r) {}
  vestrel::core::Visitor& subVisitor() override { return r_; }
  void visitValue(std::any, int) override {
    r_.flushBuffer();
    // The comma waits for a following value: in [1,2] it is written when 2 arrives, and the one
    // left after 2 is dropped by closeContainer.
    r_.commaBuffered_ = true;
    r_.indentBuffered_ = true;
  }
  std::any visitEnd(int) override {
    r_.closeContainer(']');
    return r_.result();
  }

 private:
  BaseCharRenderer& r_;
};

class BaseCharRenderer::RendererObjVisitor final : public vestrel::core::ObjVisitor {
 public:
  explicit RendererObjVisitor(BaseCharRenderer& r) : r_(r) {}
  vestrel::core::Visitor& subVisitor() override { return r_; }
  vestrel::core::Visitor& visitKey(int) override {
    // The opening quote waits behind the comma and indent, and visitKeyValue writes the closing
    // one, so a number 5 visited as a key comes out as "5".
    r_.quoteBuffered_ = true;
    r_.visitingKey_ = true;
    return r_;
  }
  void visitKeyValue(std::any) override {
    auto& sb = r_.elemBuilder_;
    sb.append('"');
    r_.visitingKey_ = false;
    sb.append(':');
    if (r_.indent_ != -1) sb.append(' ');
  }
  void visitValue(std::any, int) override {
    r_.commaBuffered_ = true;
    r_.indentBuffered_ = true;
  }
  std::any visitEnd(int) override {
    r_.closeContainer('}');
    return r_.result();
  }

 private:
  BaseCharRenderer& r_;
};

// Only the address of out is kept, so the string must outlive the renderer.
BaseCharRenderer::BaseCharRenderer(std::string& out, int indent, bool escapeUnicode)
    : out_(&out), indent_(indent), escapeUnicode_(escapeUnicode) {
  if (indent < -1) {
    throw std::invalid_argument("Invalid JSON indent " + std::to_string(indent) +
                                ": -1 for compact text, else 0 or more spaces per nesting level");
  }
}

void BaseCharRenderer::flushBuffer() {
  if (commaBuffered_) {
    commaBuffered_ = false;
    elemBuilder_.append(',');
  }
  if (indentBuffered_) {
    indentBuffered_ = false;
    renderIndent();
  }
  if (quoteBuffered_) {
    quoteBuffered_ = false;
    elemBuilder_.append('"');
  }
}

void BaseCharRenderer::renderIndent() {
  // Compact text gets no line break at all, while indent 0 still breaks lines. With indent 4 at
  // depth 2 the room asked for is 9: the line break and 8 spaces.
  if (indent_ == -1) return;
  // In 64 bits: a large indent at some depth asks for more room than the buffer may hold, and is refused.
  const auto spaces = static_cast<std::size_t>(static_cast<std::int64_t>(indent_) * depth_);
  elemBuilder_.ensureLength(spaces + 1);
  elemBuilder_.appendUnsafe('\n');
  for (std::size_t i = 0; i < spaces; ++i) elemBuilder_.appendUnsafe(' ');
}

void BaseCharRenderer::closeContainer(char bracket) {
  // The depth drops first so that the bracket lines up with the line that opened it. Both flags
  // are set only after a value, so an empty container stays [] or {}.
  --depth_;
  if (commaBuffered_ && indentBuffered_) renderIndent();
  commaBuffered_ = false;
  indentBuffered_ = false;
  elemBuilder_.append(bracket);
  flushCharBuilder();
}

std::unique_ptr<vestrel::core::ArrVisitor> BaseCharRenderer::visitArray(int, int) {
  flushBuffer();
  elemBuilder_.append('[');
  ++depth_;
  indentBuffered_ = true;
  return std::make_unique<RendererArrVisitor>(*this);
}

std::unique_ptr<vestrel::core::ObjVisitor> BaseCharRenderer::visitJsonableObject(int, int) {
  flushBuffer();
  elemBuilder_.append('{');
  ++depth_;
  indentBuffered_ = true;
  return std::make_unique<RendererObjVisitor>(*this);
}

void BaseCharRenderer::appendLiteral(const char* text, int length) {
  flushBuffer();
  elemBuilder_.appendAll(text, length);
  flushCharBuilder();
}

std::any BaseCharRenderer::visitNull(int) {
  appendLiteral("null", 4);
  return result();
}

std::any BaseCharRenderer::visitTrue(int) {
  appendLiteral("true", 4);
  return result();
}

std::any BaseCharRenderer::visitFalse(int) {
  appendLiteral("false", 5);
  return result();
}

void BaseCharRenderer::appendDigits(std::int64_t value) {
  char digits[20];
  int n = 0;
  // Work on the negative magnitude so that the lowest value needs no special case.
  std::int64_t rest = value < 0 ? value : -value;
  // Digits come out lowest first and are copied back in reverse: -120 gives 0, 2, 1, then the text
  // -120.
  do {
    digits[n++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  elemBuilder_.ensureLength(n + 1);
  if (value < 0) elemBuilder_.appendUnsafe('-');
  while (n > 0) elemBuilder_.appendUnsafe(digits[--n]);
}

std::any BaseCharRenderer::visitInt32(std::int32_t i, int) {
  flushBuffer();
  appendDigits(i);
  flushCharBuilder();
  return result();
}

std::any BaseCharRenderer::visitFloat64(double d, int index) {
  if (std::isinf(d)) return visitNonNullString(d > 0 ? "Infinity" : "-Infinity", index);
  if (std::isnan(d)) return visitNonNullString("NaN", index);
  const std::int32_t i = saturatingInt32(d);
  // Whole numbers lose their fraction: 5.0 is written as 5, and -0.0 as 0 because the two compare
  // equal.
  if (static_cast<double>(i) == d) return visitInt32(i, index);
  flushBuffer();
  const std::int64_t l = saturatingInt64(d);
  if (static_cast<double>(l) == d) {
    appendDigits(l);
  } else {
    // Room is reserved before the array is taken, since the conversion writes straight into it
    // past the current length; setLength then counts those characters in.
    elemBuilder_.ensureLength(DoubleToDecimalChar::kMaxChars);
    DoubleToDecimalChar conversion(elemBuilder_.arr(), elemBuilder_.length());
    conversion.toDecimal(d);
    elemBuilder_.setLength(elemBuilder_.length() + conversion.length());
  }
  flushCharBuilder();
  return result();
}

std::any BaseCharRenderer::visitString(std::optional<std::string_view> text, int index) {
  if (!text) return visitNull(index);
  return visitNonNullString(*text, index);
}

std::any BaseCharRenderer::visitNonNullString(std::string_view text, int) {
  flushBuffer();
  // The last argument is false for a key, whose quotes come from flushBuffer and visitKeyValue.
  RenderUtils::escapeChar(elemBuilder_, text, escapeUnicode_, !visitingKey_);
  flushCharBuilder();
  return result();
}

}  // namespace tolvo
