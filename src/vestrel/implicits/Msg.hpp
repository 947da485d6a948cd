#pragma once
// A binary value (in the manner of MessagePack): null, booleans, doubles, texts, byte strings, arrays and
// maps whose keys are values. Read from visits by MsgBuilder and written into visitors by MsgWriter.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vestrel/core/Transformer.hpp"
#include "vestrel/core/Visitor.hpp"

namespace vestrel::implicits {

class Msg {
 public:
  enum class Kind { Null, True, False, Float64, Str, Binary, Arr, Obj };

  Msg() = default;  // Null
  static Msg boolean(bool value) { return Msg(value ? Kind::True : Kind::False); }
  static Msg float64(double value);
  static Msg str(std::string text);
  static Msg binary(std::vector<std::uint8_t> bytes);
  static Msg arr(std::vector<Msg> items);
  static Msg obj(std::vector<Msg> keys, std::vector<Msg> values);

  Kind kind() const { return kind_; }
  double number() const { return number_; }
  const std::string& text() const { return text_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<Msg>& items() const { return items_; }  // the elements, or the map's keys
  const std::vector<Msg>& values() const { return values_; }  // the map's values

  bool operator==(const Msg&) const = default;

 private:
  explicit Msg(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::Null;
  double number_ = 0;
  std::string text_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Msg> items_;
  std::vector<Msg> values_;
};

// Builds a Msg from visits. Stateless.
class MsgBuilder final : public core::Visitor {
 public:
  std::any visitNull(int) override { return Msg(); }
  std::any visitTrue(int) override { return Msg::boolean(true); }
  std::any visitFalse(int) override { return Msg::boolean(false); }
  std::any visitString(std::optional<std::string_view> text, int) override;
  std::any visitFloat64(double number, int) override { return Msg::float64(number); }
  std::unique_ptr<core::ArrVisitor> visitArray(int length, int index) override;
  std::unique_ptr<core::ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override;

  static MsgBuilder& instance();
};

// Writes a Msg into a visitor: a byte string as an array of its byte values, a map with text keys as an
// object, any other map as an object without JSON-able keys.
class MsgWriter : public core::Transformer<Msg> {
 public:
  std::any transform(const Msg& value, core::Visitor& out) const override;
};

}  // namespace vestrel::implicits
