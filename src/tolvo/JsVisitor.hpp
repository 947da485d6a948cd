#pragma once
// A visitor of JSON: objects whose keys JSON can hold go to visitJsonableObject; any other object is seen
// as an array of [key, value] pairs, in member order.

#include <memory>

#include "vestrel/core/Visitor.hpp"

namespace tolvo {

class JsVisitor : public virtual vestrel::core::Visitor {
 public:
  std::unique_ptr<vestrel::core::ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override;

  // An object with text keys.
  virtual std::unique_ptr<vestrel::core::ObjVisitor> visitJsonableObject(int length, int index) = 0;
};

}  // namespace tolvo
