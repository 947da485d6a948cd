/*
 * Walks container values into a visitor, and builds values out of visits, so a walk into the
 * builder yields a new value. The building visitors hand the shared companion to each child and
 * key, collect the values that come back, and wrap them into one array or object value at the end.
 */
#include "tolvo/AstTransformer.hpp"

#include <any>

namespace tolvo {

using vestrel::core::ArrVisitor;
using vestrel::core::ObjVisitor;
using vestrel::core::Visitor;

std::any AstTransformer::transformArray(Visitor& visitor, const Elements& items) {
  // arr is a reference obtained from ctx, so ctx has to stay alive until visitEnd has returned.
  auto ctx = visitor.visitArray(static_cast<int>(items.size()), -1);
  auto& arr = ctx->narrow();
  for (const auto& item : items) arr.visitValue(item.transform(arr.subVisitor()), -1);
  return arr.visitEnd(-1);
}

std::any AstTransformer::transformObject(Visitor& visitor, const Members& members) {
  auto ctx = visitor.visitObject(members.size(), true, -1);
  auto& obj = ctx->narrow();
  for (const auto& [key, value] : members) {
    Visitor& keyVisitor = obj.visitKey(-1);
    obj.visitKeyValue(keyVisitor.visitString(std::string_view(key), -1));
    obj.visitValue(value.transform(obj.subVisitor()), -1);
  }
  return obj.visitEnd(-1);
}

namespace {

class BuildArrVisitor final : public ArrVisitor {
 public:
  // The length is only a hint for the reservation: zero or a negative count reserves one slot, and
  // the array still grows as needed.
  explicit BuildArrVisitor(int length) { elements_.reserve(length > 0 ? static_cast<std::size_t>(length) : 1); }
  Visitor& subVisitor() override { return Value::companion(); }
  // A result that is not a Value makes the cast throw std::bad_any_cast.
  void visitValue(std::any result, int) override { elements_.push_back(std::any_cast<Value>(std::move(result))); }
  std::any visitEnd(int) override { return Value(Arr(std::move(elements_))); }

 private:
  Elements elements_;
};

class BuildObjVisitor final : public ObjVisitor {
 public:
  Visitor& subVisitor() override { return Value::companion(); }
  Visitor& visitKey(int) override { return Value::companion(); }
  // The key waits here for the next visitValue, which moves it into the members; each value
  // therefore needs its own visitKeyValue first.
  void visitKeyValue(std::any key) override { key_ = std::any_cast<Value>(key).str(); }
  void visitValue(std::any result, int) override {
    members_.put(std::move(key_), std::any_cast<Value>(std::move(result)));
  }
  std::any visitEnd(int) override { return Value(Obj(std::move(members_))); }

 private:
  std::string key_;
  Members members_;
};

}  // namespace

std::any ValueCompanion::visitNull(int) { return Value(Null()); }
std::any ValueCompanion::visitTrue(int) { return Value(True()); }
std::any ValueCompanion::visitFalse(int) { return Value(False()); }
std::any ValueCompanion::visitString(std::optional<std::string_view> text, int) {
  if (!text) return Value(Null());
  return Value(Str(std::string(*text)));
}
std::any ValueCompanion::visitFloat64(double number, int) { return Value(Num(number)); }
std::unique_ptr<ArrVisitor> ValueCompanion::visitArray(int length, int) {
  return std::make_unique<BuildArrVisitor>(length);
}
std::unique_ptr<ObjVisitor> ValueCompanion::visitJsonableObject(int, int) {
  return std::make_unique<BuildObjVisitor>();
}

}  // namespace tolvo
