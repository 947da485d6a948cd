#pragma once
// The walker of containers, and the factory of the value kinds, which builds values from visits.

#include <any>
#include <memory>

#include "tolvo/JsVisitor.hpp"
#include "tolvo/Value.hpp"
#include "vestrel/core/Transformer.hpp"

namespace tolvo {

class AstTransformer : public JsVisitor, public vestrel::core::Transformer<Value> {
 public:
  // visitArray(n, -1), then each element into a fresh subVisitor and visitValue, then visitEnd(-1).
  static std::any transformArray(vestrel::core::Visitor& visitor, const Elements& items);
  // visitObject(n, true, -1), then per member in insertion order: visitKey, the key as a string,
  // visitKeyValue, the value into a fresh subVisitor, visitValue; then visitEnd(-1).
  static std::any transformObject(vestrel::core::Visitor& visitor, const Members& members);
};

// Builds a Value from visits (an absent string gives Null; an object without text keys arrives as an array
// of pairs). Stateless: one instance serves every thread.
class ValueCompanion final : public AstTransformer {
 public:
  std::any transform(const Value& value, vestrel::core::Visitor& visitor) const override {
    return value.transform(visitor);
  }

  std::any visitNull(int index) override;
  std::any visitTrue(int index) override;
  std::any visitFalse(int index) override;
  std::any visitString(std::optional<std::string_view> text, int index) override;
  std::any visitFloat64(double number, int index) override;
  std::unique_ptr<vestrel::core::ArrVisitor> visitArray(int length, int index) override;
  std::unique_ptr<vestrel::core::ObjVisitor> visitJsonableObject(int length, int index) override;
};

}  // namespace tolvo
