/*
 * Answers each visit with an empty std::any and offers itself again for keys, elements and member
 * values, so one stateless instance can walk a value of any depth.
 */
#pragma once
// A visitor that takes any value, containers included, and keeps nothing: for skipping a value.

#include <memory>

#include "vestrel/core/Visitor.hpp"

namespace vestrel::core {

class NoOpVisitor final : public Visitor {
 public:
  std::any visitNull(int) override { return {}; }
  std::any visitTrue(int) override { return {}; }
  std::any visitFalse(int) override { return {}; }
  std::any visitString(std::optional<std::string_view>, int) override { return {}; }
  std::any visitFloat64(double, int) override { return {}; }
  // The returned visitor holds a plain reference to this object, which must therefore outlive it.
  // Each container being walked costs one small allocation.
  std::unique_ptr<ArrVisitor> visitArray(int, int) override { return std::make_unique<Arr>(*this); }
  std::unique_ptr<ObjVisitor> visitObject(int, bool, int) override { return std::make_unique<Obj>(*this); }

 private:
  struct Arr final : ArrVisitor {
    explicit Arr(NoOpVisitor& v) : v(v) {}
    NoOpVisitor& v;
    Visitor& subVisitor() override { return v; }
    void visitValue(std::any, int) override {}
    std::any visitEnd(int) override { return {}; }
  };
  struct Obj final : ObjVisitor {
    explicit Obj(NoOpVisitor& v) : v(v) {}
    NoOpVisitor& v;
    Visitor& subVisitor() override { return v; }
    // Keys go to the same visitor as values, so a key of any kind passes, not just a string.
    Visitor& visitKey(int) override { return v; }
    void visitKeyValue(std::any) override {}
    void visitValue(std::any, int) override {}
    std::any visitEnd(int) override { return {}; }
  };
};

}  // namespace vestrel::core
