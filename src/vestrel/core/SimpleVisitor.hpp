#pragma once
// A visitor that accepts nothing unless a subclass says so: every visit it does not override fails with
// "expected <what it reads> got <what came>".

#include <string>

#include "vestrel/core/Abort.hpp"
#include "vestrel/core/Visitor.hpp"

namespace vestrel::core {

class SimpleVisitor : public virtual Visitor {
 public:
  // What the visitor reads, for the failure message (for example "string").
  virtual std::string expectedMsg() const = 0;

  std::any visitNull(int) override { fail("null"); }
  std::any visitTrue(int) override { fail("boolean"); }
  std::any visitFalse(int) override { fail("boolean"); }
  std::any visitString(std::optional<std::string_view>, int) override { fail("string"); }
  std::any visitFloat64(double, int) override { fail("number"); }
  std::unique_ptr<ArrVisitor> visitArray(int, int) override { fail("sequence"); }
  std::unique_ptr<ObjVisitor> visitObject(int, bool, int) override { fail("dictionary"); }

 protected:
  [[noreturn]] void fail(const std::string& got) const { throw Abort("expected " + expectedMsg() + " got " + got); }
};

}  // namespace vestrel::core
