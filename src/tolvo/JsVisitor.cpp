/*
 * Routes an object either to visitJsonableObject or to an adapter that replays it as nested
 * arrays. For each member the adapter needs visitKey, visitKeyValue and visitValue in that order,
 * since the first opens the pair and the last closes it.
 */
#include "tolvo/JsVisitor.hpp"

namespace tolvo {
namespace {

using vestrel::core::ArrVisitor;
using vestrel::core::ObjVisitor;
using vestrel::core::Visitor;

// Presents an object to the same visitor as an array with one two-element array per member.
class PairArrayObjVisitor final : public ObjVisitor {
 public:
  PairArrayObjVisitor(JsVisitor& visitor, int length)
      : visitor_(visitor), outer_(visitor.visitArray(length, -1)) {}

  Visitor& subVisitor() override { return visitor_; }

  Visitor& visitKey(int index) override {
    pair_ = outer_->subVisitor().visitArray(2, -1);
    // Kept because visitKeyValue receives no index of its own.
    lastKeyIndex_ = index;
    return visitor_;
  }

  void visitKeyValue(std::any key) override { pair_->visitValue(std::move(key), lastKeyIndex_); }

  void visitValue(std::any result, int index) override {
    pair_->visitValue(std::move(result), index);
    // The pair is ended before the outer array receives its result, so a finished pair is what
    // becomes the element.
    std::any pairResult = pair_->visitEnd(index);
    pair_.reset();
    outer_->visitValue(std::move(pairResult), index);
  }

  std::any visitEnd(int index) override { return outer_->visitEnd(index); }

 private:
  JsVisitor& visitor_;
  std::unique_ptr<ArrVisitor> outer_;
  std::unique_ptr<ArrVisitor> pair_;
  int lastKeyIndex_ = -1;
};

}  // namespace

std::unique_ptr<ObjVisitor> JsVisitor::visitObject(int length, bool jsonableKeys, int index) {
  if (jsonableKeys) return visitJsonableObject(length, index);
  return std::make_unique<PairArrayObjVisitor>(*this, length);
}

}  // namespace tolvo
