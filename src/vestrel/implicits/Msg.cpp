/*
 * Converts between Msg trees and visits, in both directions. Inward, a container visitor gathers
 * its children's results, each a Msg inside a std::any, and wraps them into one Msg at visitEnd;
 * nesting works because children go back to the shared MsgBuilder. Outward, MsgWriter::transform
 * recurses through the tree and returns whatever the target visitor produces.
 */
#include "vestrel/implicits/Msg.hpp"

#include <algorithm>

namespace vestrel::implicits {

Msg Msg::float64(double value) {
  Msg m(Kind::Float64);
  m.number_ = value;
  return m;
}

Msg Msg::str(std::string text) {
  Msg m(Kind::Str);
  m.text_ = std::move(text);
  return m;
}

Msg Msg::binary(std::vector<std::uint8_t> bytes) {
  Msg m(Kind::Binary);
  m.bytes_ = std::move(bytes);
  return m;
}

Msg Msg::arr(std::vector<Msg> items) {
  Msg m(Kind::Arr);
  m.items_ = std::move(items);
  return m;
}

// Keys occupy items_, the field that holds an array's elements, and values_ runs parallel to it.
// Both vectors must have the same length, because MsgWriter finds a value by its key's position.
Msg Msg::obj(std::vector<Msg> keys, std::vector<Msg> values) {
  Msg m(Kind::Obj);
  m.items_ = std::move(keys);
  m.values_ = std::move(values);
  return m;
}

namespace {

class BuildArr final : public core::ArrVisitor {
 public:
  core::Visitor& subVisitor() override { return MsgBuilder::instance(); }
  // The cast throws std::bad_any_cast unless the result holds a Msg, so elements must be read
  // through subVisitor.
  void visitValue(std::any v, int) override { items_.push_back(std::any_cast<Msg>(std::move(v))); }
  std::any visitEnd(int) override { return Msg::arr(std::move(items_)); }

 private:
  std::vector<Msg> items_;
};

class BuildObj final : public core::ObjVisitor {
 public:
  core::Visitor& subVisitor() override { return MsgBuilder::instance(); }
  core::Visitor& visitKey(int) override { return MsgBuilder::instance(); }
  // Keys stay in arrival order, duplicates included, and may be a Msg of any kind.
  void visitKeyValue(std::any k) override { keys_.push_back(std::any_cast<Msg>(std::move(k))); }
  void visitValue(std::any v, int) override { values_.push_back(std::any_cast<Msg>(std::move(v))); }
  std::any visitEnd(int) override { return Msg::obj(std::move(keys_), std::move(values_)); }

 private:
  std::vector<Msg> keys_;
  std::vector<Msg> values_;
};

}  // namespace

std::any MsgBuilder::visitString(std::optional<std::string_view> text, int) {
  if (!text) return Msg();
  return Msg::str(std::string(*text));
}

// Partial contents live in a fresh visitor per container, so the shared builder can serve nested
// containers at the same time.
std::unique_ptr<core::ArrVisitor> MsgBuilder::visitArray(int, int) { return std::make_unique<BuildArr>(); }

std::unique_ptr<core::ObjVisitor> MsgBuilder::visitObject(int, bool, int) { return std::make_unique<BuildObj>(); }

MsgBuilder& MsgBuilder::instance() {
  // Created on first use and never deleted, so references to it stay valid even during static
  // destruction.
  static MsgBuilder* builder = new MsgBuilder();
  return *builder;
}

std::any MsgWriter::transform(const Msg& value, core::Visitor& out) const {
  switch (value.kind()) {
    case Msg::Kind::Null: return out.visitNull(-1);
    case Msg::Kind::True: return out.visitTrue(-1);
    case Msg::Kind::False: return out.visitFalse(-1);
    case Msg::Kind::Float64: return out.visitFloat64(value.number(), -1);
    case Msg::Kind::Str: return out.visitString(std::string_view(value.text()), -1);
    case Msg::Kind::Binary: {
      auto ctx = out.visitArray(static_cast<int>(value.bytes().size()), -1);
      // Bytes leave as an array of numbers: {1, 255} gives an array of length 2 with visits of 1.0
      // and 255.0. Rebuilt by MsgBuilder, it is an Arr, no longer a Binary.
      for (std::uint8_t b : value.bytes()) ctx->visitValue(ctx->subVisitor().visitFloat64(b, -1), -1);
      return ctx->visitEnd(-1);
    }
    case Msg::Kind::Arr: {
      auto ctx = out.visitArray(static_cast<int>(value.items().size()), -1);
      for (const auto& item : value.items()) ctx->visitValue(transform(item, ctx->subVisitor()), -1);
      return ctx->visitEnd(-1);
    }
    case Msg::Kind::Obj: {
      // One key that is not a Str makes this false for the whole object; an empty object gives
      // true.
      const bool textKeys = std::all_of(value.items().begin(), value.items().end(),
                                        [](const Msg& k) { return k.kind() == Msg::Kind::Str; });
      auto ctx = out.visitObject(static_cast<int>(value.items().size()), textKeys, -1);
      for (std::size_t i = 0; i < value.items().size(); ++i) {
        // The key's result must be delivered before subVisitor is called, since a visitor may
        // choose the value's reader by key, as CaseClassReader3V3 does.
        ctx->visitKeyValue(transform(value.items()[i], ctx->visitKey(-1)));
        ctx->visitValue(transform(value.values()[i], ctx->subVisitor()), -1);
      }
      return ctx->visitEnd(-1);
    }
  }
  return out.visitNull(-1);
}

}  // namespace vestrel::implicits
