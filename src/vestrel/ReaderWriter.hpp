#pragma once
// Typed readers and writers. A Reader of T is a visitor whose every result holds a T; a Writer of T feeds a
// T to any visitor; a ReadWriter is both for one type. New read-writers are composed from others with
// join (of a reader and a writer) and bimap (through a pair of conversions).

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vestrel/core/SimpleVisitor.hpp"
#include "vestrel/core/Transformer.hpp"
#include "vestrel/core/Visitor.hpp"

namespace vestrel {

class Types;

template <typename T>
class Reader : public virtual core::Visitor {
 public:
  using Result = T;
  class Delegate;
};

// A reader that passes every visit to the given visitor, whose results are Ts.
template <typename T>
class Reader<T>::Delegate : public core::Visitor::Delegate, public Reader<T> {
 public:
  explicit Delegate(std::shared_ptr<core::Visitor> visitor) : core::Visitor::Delegate(std::move(visitor)) {}
};

template <typename T>
class Writer : public core::Transformer<T> {
 public:
  // Writes the value into the visitor and returns the visitor's result.
  virtual std::any write(core::Visitor& out, const T& value) const = 0;
  std::any transform(const T& value, core::Visitor& out) const final { return write(out, value); }
};

template <typename T>
class ReadWriter;

namespace detail {

// bimap's result: reads through the underlying read-writer and converts its result; writes by converting
// first and writing through it.
template <typename T, typename V>
class MappedReadWriter final : public core::Visitor::MapReader, public ReadWriter<V> {
 public:
  MappedReadWriter(std::shared_ptr<ReadWriter<T>> underlying, std::function<T(const V&)> writeConversion,
                   std::function<V(const T&)> readConversion)
      : core::Visitor::MapReader(underlying),
        underlying_(std::move(underlying)),
        writeConversion_(std::move(writeConversion)),
        readConversion_(std::move(readConversion)) {}

  std::any write(core::Visitor& out, const V& value) const override {
    return underlying_->write(out, writeConversion_(value));
  }
  const std::shared_ptr<ReadWriter<T>>& underlying() const { return underlying_; }

 protected:
  std::any mapResult(std::any result) const override { return readConversion_(std::any_cast<const T&>(result)); }

 private:
  std::shared_ptr<ReadWriter<T>> underlying_;
  std::function<T(const V&)> writeConversion_;
  std::function<V(const T&)> readConversion_;
};

}  // namespace detail

template <typename T>
class ReadWriter : public virtual Reader<T>, public virtual Writer<T>, public std::enable_shared_from_this<ReadWriter<T>> {
 public:
  // A new read-writer of V over this one: writeConversion turns a V into a T, readConversion a T into a V.
  // Nothing is read or written when it is made. This read-writer must be owned by a shared_ptr.
  template <typename V>
  std::shared_ptr<ReadWriter<V>> bimap(std::function<T(const V&)> writeConversion,
                                       std::function<V(const T&)> readConversion) {
    return std::make_shared<detail::MappedReadWriter<T, V>>(this->shared_from_this(), std::move(writeConversion),
                                                            std::move(readConversion));
  }
};

// A reader that takes only the visits its subclass overrides.
template <typename T>
class SimpleReader : public virtual Reader<T>, public virtual core::SimpleVisitor {};

// Readers and writers of a family of types told apart by a tag: an object's first member "$type" holds the
// tag (a bare string names a member without fields).
inline constexpr std::string_view kTagKey = "$type";

template <typename T>
class TaggedReader : public virtual SimpleReader<T> {
 public:
  // The API object the reader belongs to.
  virtual const Types* api() const = 0;
  // The reader of the family member with the tag.
  virtual std::shared_ptr<Reader<T>> findReader(std::string_view tag) const = 0;

  std::string expectedMsg() const override { return "tagged dictionary"; }
  std::any visitString(std::optional<std::string_view> tag, int index) override {
    if (!tag) this->fail("null");
    auto reader = lookup(*tag);
    return reader->visitObject(0, true, index)->visitEnd(index);
  }
  std::unique_ptr<core::ObjVisitor> visitObject(int length, bool jsonableKeys, int index) override;

 private:
  std::shared_ptr<Reader<T>> lookup(std::string_view tag) const {
    auto reader = findReader(tag);
    if (!reader) throw core::Abort("invalid tag for tagged object: " + std::string(tag));
    return reader;
  }
  class TagObjVisitor;
};

template <typename T>
class TaggedWriter : public virtual Writer<T> {
 public:
  virtual const Types* api() const = 0;
  // The tag of the value and the writer of its family member.
  virtual std::pair<std::string, std::shared_ptr<const Writer<T>>> findWriter(const T& value) const = 0;

  std::any write(core::Visitor& out, const T& value) const override;
};

template <typename T>
class TaggedReadWriter : public ReadWriter<T>, public TaggedReader<T>, public TaggedWriter<T> {
 public:
  const Types* api() const override = 0;
  using TaggedWriter<T>::write;
};

}  // namespace vestrel

#include "vestrel/TaggedImpl.hpp"
