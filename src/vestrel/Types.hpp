/*
 * Ties one reader and one writer to each supported type and lets callers reach them by name or by
 * C++ type. The named getters and the reader<T>() and writer<T>() templates return references to
 * the same shared_ptr fields, which the constructor fills and no method reassigns. readwriter<T>()
 * fetches such a pair and passes it to join, which picks one of the two joined classes in detail.
 * Both companions point back to the Types object that made them, and join compares that address
 * with the API object of tagged parts to decide whether they belong together.
 */
#pragma once
// An API object of the typed serialisation library: the owner of its readers, writers and read-writers,
// with the ReadWriter companion (join) and the Reader companion (delegates), and the catalogue of readers
// and writers of the primitive and standard types. The process-wide one is vestrel::default_().

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <variant>

#include "tolvo/Value.hpp"
#include "vestrel/ReaderWriter.hpp"
#include "vestrel/implicits/Msg.hpp"
#include "vestrel/implicits/StandardTypes.hpp"

namespace vestrel {

namespace detail {

// join's plain form: reads through the reader (as its delegate), writes through the writer.
template <typename T>
class JoinedReadWriter final : public core::Visitor::Delegate, public ReadWriter<T> {
 public:
  // The base is initialised before the fields, so it takes its own copy of the pointer before
  // reader_ moves the parameter away. Base and field then share the same reader.
  JoinedReadWriter(std::shared_ptr<vestrel::Reader<T>> reader, std::shared_ptr<Writer<T>> writer, const void* companion)
      : core::Visitor::Delegate(reader), reader_(std::move(reader)), writer_(std::move(writer)), companion_(companion) {}
  std::any write(core::Visitor& out, const T& value) const override { return writer_->write(out, value); }
  const std::shared_ptr<vestrel::Reader<T>>& reader() const { return reader_; }
  const std::shared_ptr<Writer<T>>& writer() const { return writer_; }
  const void* companion() const { return companion_; }

 private:
  std::shared_ptr<vestrel::Reader<T>> reader_;
  std::shared_ptr<Writer<T>> writer_;
  // The ReadWriterCompanion whose join made this object. It is kept as an untyped address because
  // Types, and with it the nested class, is not yet defined here; nothing in this class reads
  // through it.
  const void* companion_;
};

// join's tagged form.
template <typename T>
class JoinedTaggedReadWriter final : public TaggedReadWriter<T> {
 public:
  // Only the lookups are taken from the two parts. The visits and the writing run in the code
  // inherited from TaggedReader and TaggedWriter, which calls findReader and findWriter below. For
  // an object tagged "a", the inherited visitObject reads the tag and asks findReader("a"), which
  // asks reader_. An override of visitObject or write in the supplied parts is therefore not used
  // by the joined object.
  JoinedTaggedReadWriter(std::shared_ptr<TaggedReader<T>> reader, std::shared_ptr<TaggedWriter<T>> writer,
                         const Types* api)
      : reader_(std::move(reader)), writer_(std::move(writer)), api_(api) {}
  // Reporting the API object lets the result be passed to join again, as reader or as writer, and
  // still count as tagged there.
  const Types* api() const override { return api_; }
  std::shared_ptr<vestrel::Reader<T>> findReader(std::string_view tag) const override {
    return reader_->findReader(tag);
  }
  std::pair<std::string, std::shared_ptr<const Writer<T>>> findWriter(const T& value) const override {
    return writer_->findWriter(value);
  }

 private:
  std::shared_ptr<TaggedReader<T>> reader_;
  std::shared_ptr<TaggedWriter<T>> writer_;
  // Not owned: the API object must outlive its use through api(). Its address serves as its
  // identity.
  const Types* api_;
};

}  // namespace detail

class Types {
 public:
  class ReadWriterCompanion {
   public:
    // Keeps only the address of the Types object, which owns the companion in turn and so outlives
    // it.
    explicit ReadWriterCompanion(const Types& api) : api_(&api) {}
    // A new read-writer that reads with the reader and writes with the writer: the tagged form when both
    // are tagged and belong to this API object, else the plain form.
    template <typename T>
    std::shared_ptr<vestrel::ReadWriter<T>> join(std::shared_ptr<vestrel::Reader<T>> reader,
                                                 std::shared_ptr<Writer<T>> writer) const {
      // The casts give null for a part that is not tagged. They leave reader and writer untouched,
      // so both can still be moved into the plain form below.
      auto taggedReader = std::dynamic_pointer_cast<TaggedReader<T>>(reader);
      auto taggedWriter = std::dynamic_pointer_cast<TaggedWriter<T>>(writer);
      // The API objects are compared by address. A tagged reader that belongs to another Types
      // object takes the plain form, which passes the visits to the reader itself, so that
      // reader's own tag handling still applies.
      if (taggedReader && taggedWriter && taggedReader->api() == api_ && taggedWriter->api() == api_) {
        return std::make_shared<detail::JoinedTaggedReadWriter<T>>(std::move(taggedReader), std::move(taggedWriter),
                                                                    api_);
      }
      // The plain form records the companion, where the tagged form records the API object.
      return std::make_shared<detail::JoinedReadWriter<T>>(std::move(reader), std::move(writer), this);
    }
    const Types& api() const { return *api_; }

   private:
    const Types* api_;
  };

  class ReaderCompanion {
   public:
    explicit ReaderCompanion(const Types& api) : api_(&api) {}
    // A reader of T that passes every visit to the visitor (whose results must be Ts).
    template <typename T>
    std::shared_ptr<vestrel::Reader<T>> delegate(std::shared_ptr<core::Visitor> visitor) const {
      // The result type is not checked here. The visitor returns std::any, so a result of another
      // type shows only later, when someone casts it to T and gets std::bad_any_cast.
      return std::make_shared<typename vestrel::Reader<T>::Delegate>(std::move(visitor));
    }
    const Types& api() const { return *api_; }

   private:
    const Types* api_;
  };

  // Inside this class the plain names Reader and ReadWriter mean the member functions declared
  // below, so the class templates need the vestrel:: prefix. Writer has no such member and needs
  // none.
  template <typename T>
  using ReaderPtr = std::shared_ptr<vestrel::Reader<T>>;
  template <typename T>
  using WriterPtr = std::shared_ptr<Writer<T>>;
  using Unit = std::monostate;

  // Sets up the catalogue: the readers, then the writers, then the binary value reader and writer.
  Types();
  // The companions hold this object's address and the catalogue entries are built with a reference
  // to it, so a copy would hand out parts that belong to the original.
  Types(const Types&) = delete;
  Types& operator=(const Types&) = delete;

  // The companions, made on first request (once, also when threads ask at the same moment).
  const ReadWriterCompanion& ReadWriter() const;
  const ReaderCompanion& Reader() const;

  // The catalogue.
  const ReaderPtr<Unit>& UnitReader() const { return unitReader_; }
  // Like the other catalogue getters, this returns a reference to the field itself, valid as long
  // as the Types object. Copy the shared_ptr to keep the entry for longer.
  const ReaderPtr<bool>& BooleanReader() const { return booleanReader_; }
  const ReaderPtr<double>& DoubleReader() const { return doubleReader_; }
  const ReaderPtr<std::int32_t>& IntReader() const { return intReader_; }
  const ReaderPtr<float>& FloatReader() const { return floatReader_; }
  const ReaderPtr<std::int16_t>& ShortReader() const { return shortReader_; }
  const ReaderPtr<std::int8_t>& ByteReader() const { return byteReader_; }
  const ReaderPtr<std::string>& StringReader() const { return stringReader_; }
  const ReaderPtr<char16_t>& CharReader() const { return charReader_; }
  const ReaderPtr<implicits::Uuid>& UUIDReader() const { return uuidReader_; }
  const ReaderPtr<std::int64_t>& LongReader() const { return longReader_; }
  const ReaderPtr<implicits::BigInt>& BigIntReader() const { return bigIntReader_; }
  const ReaderPtr<implicits::BigDecimal>& BigDecimalReader() const { return bigDecimalReader_; }
  const ReaderPtr<implicits::Symbol>& SymbolReader() const { return symbolReader_; }
  const ReaderPtr<implicits::Duration>& DurationReader() const { return durationReader_; }
  // The three duration getters return the same object, so choosing the finite or the infinite name
  // adds no check on the value.
  const ReaderPtr<implicits::Duration>& InfiniteDurationReader() const { return durationReader_; }
  const ReaderPtr<implicits::Duration>& FiniteDurationReader() const { return durationReader_; }

  const WriterPtr<Unit>& UnitWriter() const { return unitWriter_; }
  const WriterPtr<bool>& BooleanWriter() const { return booleanWriter_; }
  const WriterPtr<double>& DoubleWriter() const { return doubleWriter_; }
  const WriterPtr<std::int32_t>& IntWriter() const { return intWriter_; }
  const WriterPtr<float>& FloatWriter() const { return floatWriter_; }
  const WriterPtr<std::int16_t>& ShortWriter() const { return shortWriter_; }
  const WriterPtr<std::int8_t>& ByteWriter() const { return byteWriter_; }
  const WriterPtr<std::string>& StringWriter() const { return stringWriter_; }
  const WriterPtr<char16_t>& CharWriter() const { return charWriter_; }
  const WriterPtr<implicits::Uuid>& UUIDWriter() const { return uuidWriter_; }
  const WriterPtr<std::int64_t>& LongWriter() const { return longWriter_; }
  const WriterPtr<implicits::BigInt>& BigIntWriter() const { return bigIntWriter_; }
  const WriterPtr<implicits::BigDecimal>& BigDecimalWriter() const { return bigDecimalWriter_; }
  const WriterPtr<implicits::Symbol>& SymbolWriter() const { return symbolWriter_; }
  const WriterPtr<implicits::Duration>& DurationWriter() const { return durationWriter_; }
  // As with the readers, the finite and infinite names lead to the one duration writer.
  const WriterPtr<implicits::Duration>& InfiniteDurationWriter() const { return durationWriter_; }
  const WriterPtr<implicits::Duration>& FiniteDurationWriter() const { return durationWriter_; }

  // The boxed primitive types have no form of their own in C++: their members are the primitive ones.
  const ReaderPtr<bool>& BoxedBooleanReader() const { return booleanReader_; }
  // BoxedByteReader() and ByteReader() return the same field, so their pointers compare equal;
  // this holds for the other boxed getters too.
  const ReaderPtr<std::int8_t>& BoxedByteReader() const { return byteReader_; }
  const ReaderPtr<char16_t>& BoxedCharReader() const { return charReader_; }
  const ReaderPtr<std::int16_t>& BoxedShortReader() const { return shortReader_; }
  const ReaderPtr<std::int32_t>& BoxedIntReader() const { return intReader_; }
  const ReaderPtr<std::int64_t>& BoxedLongReader() const { return longReader_; }
  const ReaderPtr<float>& BoxedFloatReader() const { return floatReader_; }
  const ReaderPtr<double>& BoxedDoubleReader() const { return doubleReader_; }
  const WriterPtr<bool>& BoxedBooleanWriter() const { return booleanWriter_; }
  const WriterPtr<std::int8_t>& BoxedByteWriter() const { return byteWriter_; }
  const WriterPtr<char16_t>& BoxedCharWriter() const { return charWriter_; }
  const WriterPtr<std::int16_t>& BoxedShortWriter() const { return shortWriter_; }
  const WriterPtr<std::int32_t>& BoxedIntWriter() const { return intWriter_; }
  const WriterPtr<std::int64_t>& BoxedLongWriter() const { return longWriter_; }
  const WriterPtr<float>& BoxedFloatWriter() const { return floatWriter_; }
  const WriterPtr<double>& BoxedDoubleWriter() const { return doubleWriter_; }

  // The binary value type.
  const ReaderPtr<implicits::Msg>& MsgValueR() const { return msgValueR_; }
  // Both binary entries can also be reached by type, as reader<Msg>() and writer<Msg>(), so
  // readwriter<Msg>() works as well.
  const WriterPtr<implicits::Msg>& MsgValueW() const { return msgValueW_; }

  // JSON values: each request makes a new reader (over the value-building visitor) or writer. JsObjR is the
  // same reader, for values that are objects.
  ReaderPtr<tolvo::Value> JsValueR() const;
  // Adds no check that the value is an object: it accepts whatever JsValueR accepts.
  ReaderPtr<tolvo::Value> JsObjR() const { return JsValueR(); }
  // tolvo::Value has no branch in reader<T>() or writer<T>(), so readwriter<tolvo::Value>() does
  // not compile. To get a read-writer of JSON values, pass JsValueR() and JsValueW() to
  // ReadWriter().join.
  WriterPtr<tolvo::Value> JsValueW() const;

  // The catalogue's reader and writer of a type.
  template <typename T>
  const ReaderPtr<T>& reader() const;
  // Returns by reference like the named getters: writer<double>() and DoubleWriter() give the same
  // field.
  template <typename T>
  const WriterPtr<T>& writer() const;

  // join of the catalogue's reader and writer of a type (for text: StringReader and StringWriter).
  template <typename T>
  std::shared_ptr<vestrel::ReadWriter<T>> readwriter() const {
    // The joined object is not kept, so two calls give two separate read-writers over the same
    // reader and writer. The first call also makes the ReadWriter companion if there is none yet.
    return ReadWriter().join(reader<T>(), writer<T>());
  }

 private:
  // These four are mutable because ReadWriter() and Reader() are const yet fill them on first
  // request. Each flag guards the pointer that follows it, which should be touched only after
  // call_once on that flag has returned.
  mutable std::once_flag readWriterOnce_;
  mutable std::unique_ptr<ReadWriterCompanion> readWriterCompanion_;
  mutable std::once_flag readerOnce_;
  mutable std::unique_ptr<ReaderCompanion> readerCompanion_;

  // Set in the constructor and only read afterwards, so the const getters need no lock. A new
  // catalogue type needs a field here, its creation in the constructor, a getter, and a branch in
  // reader<T>(). A field that the constructor misses would be handed out as a null pointer.
  ReaderPtr<Unit> unitReader_;
  ReaderPtr<bool> booleanReader_;
  ReaderPtr<double> doubleReader_;
  ReaderPtr<std::int32_t> intReader_;
  ReaderPtr<float> floatReader_;
  ReaderPtr<std::int16_t> shortReader_;
  ReaderPtr<std::int8_t> byteReader_;
  ReaderPtr<std::string> stringReader_;
  ReaderPtr<char16_t> charReader_;
  ReaderPtr<implicits::Uuid> uuidReader_;
  ReaderPtr<std::int64_t> longReader_;
  ReaderPtr<implicits::BigInt> bigIntReader_;
  ReaderPtr<implicits::BigDecimal> bigDecimalReader_;
  ReaderPtr<implicits::Symbol> symbolReader_;
  ReaderPtr<implicits::Duration> durationReader_;

  // Each reader field above has its writer counterpart here, in the same order. readwriter<T>()
  // needs both halves of a pair.
  WriterPtr<Unit> unitWriter_;
  WriterPtr<bool> booleanWriter_;
  WriterPtr<double> doubleWriter_;
  WriterPtr<std::int32_t> intWriter_;
  WriterPtr<float> floatWriter_;
  WriterPtr<std::int16_t> shortWriter_;
  WriterPtr<std::int8_t> byteWriter_;
  WriterPtr<std::string> stringWriter_;
  WriterPtr<char16_t> charWriter_;
  WriterPtr<implicits::Uuid> uuidWriter_;
  WriterPtr<std::int64_t> longWriter_;
  WriterPtr<implicits::BigInt> bigIntWriter_;
  WriterPtr<implicits::BigDecimal> bigDecimalWriter_;
  WriterPtr<implicits::Symbol> symbolWriter_;
  WriterPtr<implicits::Duration> durationWriter_;

  ReaderPtr<implicits::Msg> msgValueR_;
  WriterPtr<implicits::Msg> msgValueW_;
};

// The process-wide API object, set up on first use. ("default" is a C++ keyword.)
const Types& default_();

// The field is chosen at compile time, so each instantiation comes down to returning one member.
// The match is exact, without conversions: reader<std::int32_t>() gives intReader_, but const
// std::string or const char* matches no branch and stops the build. The same goes for an integer
// type that is merely as wide as std::int64_t but distinct from it.
template <typename T>
const Types::ReaderPtr<T>& Types::reader() const {
  // The condition of the closing static_assert depends on T, so it is evaluated only for a type
  // that matched no branch. sizeof(T) is at least 1, so the condition is then false and the
  // message appears.
  if constexpr (std::is_same_v<T, Unit>) return unitReader_;
  else if constexpr (std::is_same_v<T, bool>) return booleanReader_;
  else if constexpr (std::is_same_v<T, double>) return doubleReader_;
  else if constexpr (std::is_same_v<T, std::int32_t>) return intReader_;
  else if constexpr (std::is_same_v<T, float>) return floatReader_;
  else if constexpr (std::is_same_v<T, std::int16_t>) return shortReader_;
  else if constexpr (std::is_same_v<T, std::int8_t>) return byteReader_;
  else if constexpr (std::is_same_v<T, std::string>) return stringReader_;
  else if constexpr (std::is_same_v<T, char16_t>) return charReader_;
  else if constexpr (std::is_same_v<T, implicits::Uuid>) return uuidReader_;
  else if constexpr (std::is_same_v<T, std::int64_t>) return longReader_;
  else if constexpr (std::is_same_v<T, implicits::BigInt>) return bigIntReader_;
  else if constexpr (std::is_same_v<T, implicits::BigDecimal>) return bigDecimalReader_;
  else if constexpr (std::is_same_v<T, implicits::Symbol>) return symbolReader_;
  else if constexpr (std::is_same_v<T, implicits::Duration>) return durationReader_;
  else if constexpr (std::is_same_v<T, implicits::Msg>) return msgValueR_;
  else static_assert(sizeof(T) == 0, "no reader of this type in the catalogue");
}

// Follows reader<T>() branch for branch. Keep the two in step: a type with a branch in only one of
// them compiles there but fails in readwriter<T>(), which instantiates both.
template <typename T>
const Types::WriterPtr<T>& Types::writer() const {
  if constexpr (std::is_same_v<T, Unit>) return unitWriter_;
  else if constexpr (std::is_same_v<T, bool>) return booleanWriter_;
  else if constexpr (std::is_same_v<T, double>) return doubleWriter_;
  else if constexpr (std::is_same_v<T, std::int32_t>) return intWriter_;
  else if constexpr (std::is_same_v<T, float>) return floatWriter_;
  else if constexpr (std::is_same_v<T, std::int16_t>) return shortWriter_;
  else if constexpr (std::is_same_v<T, std::int8_t>) return byteWriter_;
  else if constexpr (std::is_same_v<T, std::string>) return stringWriter_;
  else if constexpr (std::is_same_v<T, char16_t>) return charWriter_;
  else if constexpr (std::is_same_v<T, implicits::Uuid>) return uuidWriter_;
  else if constexpr (std::is_same_v<T, std::int64_t>) return longWriter_;
  else if constexpr (std::is_same_v<T, implicits::BigInt>) return bigIntWriter_;
  else if constexpr (std::is_same_v<T, implicits::BigDecimal>) return bigDecimalWriter_;
  else if constexpr (std::is_same_v<T, implicits::Symbol>) return symbolWriter_;
  else if constexpr (std::is_same_v<T, implicits::Duration>) return durationWriter_;
  else if constexpr (std::is_same_v<T, implicits::Msg>) return msgValueW_;
  else static_assert(sizeof(T) == 0, "no writer of this type in the catalogue");
}

}  // namespace vestrel
