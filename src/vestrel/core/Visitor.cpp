/*
 * Extends a MapReader's conversion to containers, whose result exists only once they end. The
 * reader opens the delegate's container visitor and wraps it; the wrapper forwards keys, elements
 * and member values unchanged, and only what the delegate returns from visitEnd goes through
 * mapResult.
 */
#include "vestrel/core/Visitor.hpp"

#include <functional>

namespace vestrel::core {
namespace {

// Array and object visitors of a MapReader: everything goes to the delegate's visitor, and the end result is
// converted by the reader.
class MappedArrVisitor final : public ArrVisitor {
 public:
  MappedArrVisitor(std::unique_ptr<ArrVisitor> inner, std::function<std::any(std::any)> map)
      : inner_(std::move(inner)), map_(std::move(map)) {}
  // Elements are read by the delegate's own sub-visitor, so their results have the type its
  // visitValue expects. Mapping them here would break that match.
  Visitor& subVisitor() override { return inner_->subVisitor(); }
  void visitValue(std::any result, int index) override { inner_->visitValue(std::move(result), index); }
  std::any visitEnd(int index) override { return map_(inner_->visitEnd(index)); }

 private:
  std::unique_ptr<ArrVisitor> inner_;
  std::function<std::any(std::any)> map_;
};

class MappedObjVisitor final : public ObjVisitor {
 public:
  MappedObjVisitor(std::unique_ptr<ObjVisitor> inner, std::function<std::any(std::any)> map)
      : inner_(std::move(inner)), map_(std::move(map)) {}
  Visitor& subVisitor() override { return inner_->subVisitor(); }
  Visitor& visitKey(int index) override { return inner_->visitKey(index); }
  void visitKeyValue(std::any key) override { inner_->visitKeyValue(std::move(key)); }
  void visitValue(std::any result, int index) override { inner_->visitValue(std::move(result), index); }
  std::any visitEnd(int index) override { return map_(inner_->visitEnd(index)); }

 private:
  std::unique_ptr<ObjVisitor> inner_;
  std::function<std::any(std::any)> map_;
};

}  // namespace

std::unique_ptr<ArrVisitor> Visitor::MapReader::visitArray(int length, int index) {
  // The wrapper owns the delegate's container visitor, but the lambda captures a raw this: the
  // reader must stay alive until visitEnd has been called.
  return std::make_unique<MappedArrVisitor>(delegatedReader_->visitArray(length, index),
                                            [this](std::any r) { return mapResult(std::move(r)); });
}

std::unique_ptr<ObjVisitor> Visitor::MapReader::visitObject(int length, bool jsonableKeys, int index) {
  return std::make_unique<MappedObjVisitor>(delegatedReader_->visitObject(length, jsonableKeys, index),
                                            [this](std::any r) { return mapResult(std::move(r)); });
}

}  // namespace vestrel::core
