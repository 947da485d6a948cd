#pragma once
// Readers of records from JSON objects whose keys name the record's fields.

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vestrel/ReaderWriter.hpp"
#include "vestrel/core/Abort.hpp"
#include "vestrel/core/NoOpVisitor.hpp"

namespace vestrel::implicits {

template <typename T>
class CaseClassReader : public SimpleReader<T> {
 public:
  std::string expectedMsg() const override { return "dictionary"; }
};

// The reader base of records of three fields (A, B, C). A subclass names the fields and gives their
// readers; the base collects the members in any order and builds the record with construct.
template <typename T, typename A, typename B, typename C>
class CaseClassReader3V3 : public CaseClassReader<T> {
 public:
  // paramCount: the record's field count; requiredMask: for n <= 64 fields the bits of the fields that must
  // be present (for more fields, the count itself); allowUnknownKeys: whether keys that name no field are
  // skipped (else they fail the read).
  CaseClassReader3V3(int paramCount, std::uint64_t requiredMask, bool allowUnknownKeys, std::function<T(A, B, C)> construct)
      : paramCount_(paramCount), requiredMask_(requiredMask), allowUnknownKeys_(allowUnknownKeys),
        construct_(std::move(construct)) {}

  // Whether a field is flattened into the enclosing object; no field of these records is.
  bool hasFlattenOnMap() const { return false; }

  std::unique_ptr<core::ObjVisitor> visitObject(int, bool, int) override { return std::make_unique<Fields>(*this); }

 protected:
  // The field a key names, or -1.
  virtual int keyToIndex(std::string_view key) const = 0;
  virtual std::string fieldName(int index) const = 0;
  // The reader of field 0, 1 or 2.
  virtual core::Visitor& fieldReader(int index) = 0;
  // The value of a field that is not required and was not given; by default there is none.
  virtual std::any fieldDefault(int index) const {
    throw core::Abort("missing keys in dictionary: " + fieldName(index));
  }

 private:
  class KeyReader final : public core::SimpleVisitor {
   public:
    std::string expectedMsg() const override { return "string key"; }
    std::any visitString(std::optional<std::string_view> text, int) override {
      if (!text) fail("null");
      return std::string(*text);
    }
  };

  class Fields final : public core::ObjVisitor {
   public:
    explicit Fields(CaseClassReader3V3& owner) : owner_(owner) {}
    core::Visitor& subVisitor() override { return current_ < 0 ? static_cast<core::Visitor&>(skip_) : owner_.fieldReader(current_); }
    core::Visitor& visitKey(int) override { return keys_; }
    void visitKeyValue(std::any key) override {
      const auto& name = std::any_cast<const std::string&>(key);
      current_ = owner_.keyToIndex(name);
      if (current_ < 0 && !owner_.allowUnknownKeys_) throw core::Abort("unknown key in dictionary: " + name);
    }
    void visitValue(std::any result, int) override {
      if (current_ >= 0) {
        values_[static_cast<std::size_t>(current_)] = std::move(result);
        found_ |= std::uint64_t{1} << current_;
      }
      current_ = -1;
    }
    std::any visitEnd(int) override {
      const std::uint64_t required = owner_.paramCount_ <= 64 ? owner_.requiredMask_ : ~std::uint64_t{0};
      if ((found_ & required) != required) {
        std::string missing;
        for (int i = 0; i < owner_.paramCount_ && i < 64; ++i) {
          if ((required >> i & 1) && !(found_ >> i & 1)) missing += (missing.empty() ? "" : ", ") + owner_.fieldName(i);
        }
        throw core::Abort("missing keys in dictionary: " + missing);
      }
      for (int i = 0; i < 3; ++i) {
        if (!(found_ >> i & 1)) values_[static_cast<std::size_t>(i)] = owner_.fieldDefault(i);
      }
      return owner_.construct_(std::any_cast<A>(std::move(values_[0])), std::any_cast<B>(std::move(values_[1])),
                               std::any_cast<C>(std::move(values_[2])));
    }

   private:
    CaseClassReader3V3& owner_;
    KeyReader keys_;
    core::NoOpVisitor skip_;
    std::array<std::any, 3> values_;
    std::uint64_t found_ = 0;
    int current_ = -1;
  };

  int paramCount_;
  std::uint64_t requiredMask_;
  bool allowUnknownKeys_;
  std::function<T(A, B, C)> construct_;
};

}  // namespace vestrel::implicits
