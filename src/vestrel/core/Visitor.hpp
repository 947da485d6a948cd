#pragma once
// The visitor protocol through which JSON values travel: a producer (a value walk, a writer) calls the
// operations of a visitor, and the visitor builds whatever it stands for (text, a value, a typed object).
// Results are type-erased (std::any), so that one visitor can hand its results to an enclosing visitor of
// any type; a reader of T returns a T in every result.
//
// The index argument of every operation is a position in a source text; the walks of this system pass -1.

#include <any>
#include <memory>
#include <optional>
#include <string_view>

namespace vestrel::core {

class ArrVisitor;
class ObjVisitor;

// A visitor of one JSON value.
class Visitor {
 public:
  class Delegate;
  class MapReader;

  virtual ~Visitor() = default;

  virtual std::any visitNull(int index) = 0;
  virtual std::any visitTrue(int index) = 0;
  virtual std::any visitFalse(int index) = 0;
  // An absent text (nullopt) stands for a missing string reference.
  virtual std::any visitString(std::optional<std::string_view> text, int index) = 0;
  virtual std::any visitFloat64(double number, int index) = 0;
  // length: the number of elements; the returned visitor lives as long as the caller keeps it.
  virtual std::unique_ptr<ArrVisitor> visitArray(int length, int index) = 0;
  // jsonableKeys: whether the keys are texts that JSON can hold as object keys.
  virtual std::unique_ptr<ObjVisitor> visitObject(int length, bool jsonableKeys, int index) = 0;
};

// The common part of array and object visitors.
class ObjArrVisitor {
 public:
  virtual ~ObjArrVisitor() = default;
  // The visitor for the next element or member value; it stays valid while this visitor lives.
  virtual Visitor& subVisitor() = 0;
  // Takes the result of one visited element or member value.
  virtual void visitValue(std::any result, int index) = 0;
  // Ends the container and returns the visitor's result for it.
  virtual std::any visitEnd(int index) = 0;
};

class ArrVisitor : public ObjArrVisitor {
 public:
  ArrVisitor& narrow() { return *this; }
};

class ObjVisitor : public ObjArrVisitor {
 public:
  // The visitor for the next key, which is visited as a string.
  virtual Visitor& visitKey(int index) = 0;
  // Takes the result of the visited key.
  virtual void visitKeyValue(std::any key) = 0;
  ObjVisitor& narrow() { return *this; }
};

// Passes every visit to another visitor, its delegated reader.
class Visitor::Delegate : public virtual Visitor {
 public:
  explicit Delegate(std::shared_ptr<Visitor> delegatedReader) : delegatedReader_(std::move(delegatedReader)) {}

  Visitor& delegatedReader() const { return *delegatedReader_; }

  std::any visitNull(int index) override { return delegatedReader_->visitNull(index); }
  std::any visitTrue(int index) override { return delegatedReader_->visitTrue(index); }
  std::any visitFalse(int index) override { return delegatedReader_->visitFalse(index); }
  std::any visitString(std::optional<std::string_view> text, int index) override {
    return delegatedReader_->visitString(text, index);
  }
  std::any visitFloat64(double number, int index) override { return delegatedReader_->visitFloat64(number, index); }
  std::unique_ptr<ArrVisitor> visitArray(int length, int index) override {
    return delegatedReader_->visitArray(length, index);
  }
  std::unique_ptr<ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override {
    return delegatedReader_->visitObject(length, jsonableKeys, index);
  }

 private:
  std::shared_ptr<Visitor> delegatedReader_;
};

// Passes every visit to a delegated reader and converts that reader's result (of a single value, or of a
// container when it ends).
class Visitor::MapReader : public virtual Visitor {
 public:
  explicit MapReader(std::shared_ptr<Visitor> delegatedReader) : delegatedReader_(std::move(delegatedReader)) {}

  Visitor& delegatedReader() const { return *delegatedReader_; }

  std::any visitNull(int index) override { return mapResult(delegatedReader_->visitNull(index)); }
  std::any visitTrue(int index) override { return mapResult(delegatedReader_->visitTrue(index)); }
  std::any visitFalse(int index) override { return mapResult(delegatedReader_->visitFalse(index)); }
  std::any visitString(std::optional<std::string_view> text, int index) override {
    return mapResult(delegatedReader_->visitString(text, index));
  }
  std::any visitFloat64(double number, int index) override {
    return mapResult(delegatedReader_->visitFloat64(number, index));
  }
  std::unique_ptr<ArrVisitor> visitArray(int length, int index) override;
  std::unique_ptr<ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override;

 protected:
  // Turns the delegated reader's result into this reader's result.
  virtual std::any mapResult(std::any delegateResult) const = 0;

 private:
  std::shared_ptr<Visitor> delegatedReader_;
};

// A visitor that can be handed out by reference while a caller owns it elsewhere (for example a
// process-wide visitor): a shared pointer that does not delete.
template <typename V>
std::shared_ptr<V> unowned(V& visitor) {
  return std::shared_ptr<V>(std::shared_ptr<V>(), &visitor);
}

}  // namespace vestrel::core
