/*
 * Both directions keep the tag as the first member of the object. On reading, TagObjVisitor takes
 * the first key and value itself, looks up a reader by that value, and from then on forwards its
 * calls to the object visitor that this reader opened. On writing, TagFirstVisitor stands between
 * the chosen writer and the output and adds the tag member as soon as the writer opens its object.
 * A tag that comes after another key is refused.
 */
#pragma once
// The reading and writing of tagged objects (included by ReaderWriter.hpp).

#include "vestrel/ReaderWriter.hpp"

namespace vestrel {

// Takes the tag from the first member, then hands the remaining members to the reader it names.
template <typename T>
class TaggedReader<T>::TagObjVisitor final : public core::ObjVisitor {
 public:
  TagObjVisitor(const TaggedReader<T>& owner, int length, bool jsonableKeys, int index)
      : owner_(owner), length_(length), jsonableKeys_(jsonableKeys), index_(index) {}

  core::Visitor& subVisitor() override { return inner_ ? inner_->subVisitor() : tagText_; }
  core::Visitor& visitKey(int index) override { return inner_ ? inner_->visitKey(index) : tagText_; }
  void visitKeyValue(std::any key) override {
    if (inner_) {
      inner_->visitKeyValue(std::move(key));
    } else if (std::any_cast<const std::string&>(key) != kTagKey) {
      throw core::Abort("expected the tag key " + std::string(kTagKey) + " first");
    }
  }
  void visitValue(std::any result, int index) override {
    if (inner_) {
      inner_->visitValue(std::move(result), index);
      return;
    }
    reader_ = owner_.lookup(std::any_cast<const std::string&>(result));
    // The tag member is already consumed, so an announced length of 3 is passed on as 2. A length
    // of 0 or less is passed on as -1.
    inner_ = reader_->visitObject(length_ > 0 ? length_ - 1 : -1, jsonableKeys_, index_);
  }
  std::any visitEnd(int index) override {
    // inner_ is still null when the object ends before a tag value has arrived, as it does for an
    // empty object.
    if (!inner_) throw core::Abort("missing tag key " + std::string(kTagKey));
    return inner_->visitEnd(index);
  }

 private:
  // Reads the tag key and the tag.
  class TagText final : public core::SimpleVisitor {
   public:
    std::string expectedMsg() const override { return "string"; }
    std::any visitString(std::optional<std::string_view> text, int) override {
      if (!text) fail("null");
      return std::string(*text);
    }
  };

  const TaggedReader<T>& owner_;
  int length_;
  bool jsonableKeys_;
  int index_;
  TagText tagText_;
  // Declared before inner_ and so destroyed after it: the reader outlives the object visitor it
  // opened.
  std::shared_ptr<Reader<T>> reader_;
  std::unique_ptr<core::ObjVisitor> inner_;
};

template <typename T>
std::unique_ptr<core::ObjVisitor> TaggedReader<T>::visitObject(int length, bool jsonableKeys, int index) {
  return std::make_unique<TagObjVisitor>(*this, length, jsonableKeys, index);
}

namespace detail {

// Passes every visit on, and opens the first object with the tag member.
class TagFirstVisitor final : public core::Visitor::Delegate {
 public:
  TagFirstVisitor(core::Visitor& out, std::string tag) : Delegate(core::unowned(out)), tag_(std::move(tag)) {}
  std::unique_ptr<core::ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override {
    // The tag counts as a member, so a writer that announces 2 fields opens an object of 3. Nested
    // objects go through the sub-visitor of the returned context, not through this class, and get
    // no tag from it.
    auto ctx = delegatedReader().visitObject(length + 1, jsonableKeys, index);
    ctx->visitKeyValue(ctx->visitKey(-1).visitString(kTagKey, -1));
    ctx->visitValue(ctx->subVisitor().visitString(std::string_view(tag_), -1), -1);
    return ctx;
  }

 private:
  std::string tag_;
};

}  // namespace detail

template <typename T>
std::any TaggedWriter<T>::write(core::Visitor& out, const T& value) const {
  auto [tag, writer] = findWriter(value);
  detail::TagFirstVisitor tagged(out, std::move(tag));
  return writer->write(tagged, value);
}

}  // namespace vestrel
