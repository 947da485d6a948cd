/*
 * Fills the catalogue of a Types object in its constructor, and makes the companions and the JSON
 * value reader and writer when they are asked for. The entries for JSON and binary values build on
 * visitors and value walks: reading passes the visits to a value-building visitor, and writing
 * walks the value into the output. default_() holds the one process-wide object, and UnitReader's
 * object form completes the set by accepting an object without keys.
 */
#include "vestrel/Types.hpp"

#include "tolvo/AstTransformer.hpp"
#include "vestrel/implicits/Readers.hpp"
#include "vestrel/implicits/Writers.hpp"

namespace vestrel {
namespace {

using namespace implicits;

// Writes a JSON value by walking it into the visitor.
class JsValueWriter final : public Writer<tolvo::Value>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const tolvo::Value& value) const override { return value.transform(out); }
};

class MsgValueWriter final : public Writer<Msg>, public ApiMember {
 public:
  using ApiMember::ApiMember;
  std::any write(core::Visitor& out, const Msg& value) const override { return MsgWriter().transform(value, out); }
};

// T is given explicitly at each call, so the parse argument may be converted to the function
// pointer type. The symbol lambda below depends on this: it captures nothing and converts, but T
// could not be deduced from it.
template <typename T>
std::shared_ptr<SimpleStringReader<T>> textReader(const Types& api, const char* expected, T (*parse)(std::string_view)) {
  return std::make_shared<SimpleStringReader<T>>(api, expected, parse);
}

}  // namespace

Types::Types() {
  // Readers, then the writers, then the binary value reader and writer.
  unitReader_ = std::make_shared<implicits::UnitReader>(*this);
  booleanReader_ = std::make_shared<implicits::BooleanReader>(*this);
  doubleReader_ = std::make_shared<FloatingReader<double>>(*this);
  intReader_ = std::make_shared<IntegralReader<std::int32_t>>(*this);
  floatReader_ = std::make_shared<FloatingReader<float>>(*this);
  shortReader_ = std::make_shared<IntegralReader<std::int16_t>>(*this);
  byteReader_ = std::make_shared<IntegralReader<std::int8_t>>(*this);
  stringReader_ = std::make_shared<implicits::StringReader>(*this);
  charReader_ = std::make_shared<implicits::CharReader>(*this);
  uuidReader_ = textReader<Uuid>(*this, "UUID", Uuid::fromString);
  longReader_ = std::make_shared<IntegralReader<std::int64_t>>(*this);
  bigIntReader_ = textReader<BigInt>(*this, "integer", BigInt::fromString);
  bigDecimalReader_ = textReader<BigDecimal>(*this, "decimal", BigDecimal::fromString);
  // Any text makes a symbol, so this conversion only wraps the string, where the other text types
  // parse it.
  symbolReader_ = textReader<Symbol>(*this, "symbol", [](std::string_view s) { return Symbol{std::string(s)}; });
  durationReader_ = textReader<Duration>(*this, "duration", Duration::fromString);

  unitWriter_ = std::make_shared<implicits::UnitWriter>(*this);
  booleanWriter_ = std::make_shared<implicits::BooleanWriter>(*this);
  doubleWriter_ = std::make_shared<NumberWriter<double>>(*this);
  intWriter_ = std::make_shared<NumberWriter<std::int32_t>>(*this);
  floatWriter_ = std::make_shared<NumberWriter<float>>(*this);
  shortWriter_ = std::make_shared<NumberWriter<std::int16_t>>(*this);
  byteWriter_ = std::make_shared<NumberWriter<std::int8_t>>(*this);
  stringWriter_ = std::make_shared<SimpleMapKeyWriter<std::string>>(*this);
  charWriter_ = std::make_shared<implicits::CharWriter>(*this);
  uuidWriter_ = std::make_shared<SimpleMapKeyWriter<Uuid>>(*this);
  longWriter_ = std::make_shared<NumberWriter<std::int64_t>>(*this);
  bigIntWriter_ = std::make_shared<SimpleMapKeyWriter<BigInt>>(*this);
  bigDecimalWriter_ = std::make_shared<SimpleMapKeyWriter<BigDecimal>>(*this);
  symbolWriter_ = std::make_shared<SimpleMapKeyWriter<Symbol>>(*this);
  durationWriter_ = std::make_shared<SimpleMapKeyWriter<Duration>>(*this);

  // The builder is a shared instance that this entry uses without owning it.
  msgValueR_ = std::make_shared<vestrel::Reader<Msg>::Delegate>(core::unowned<core::Visitor>(MsgBuilder::instance()));
  msgValueW_ = std::make_shared<MsgValueWriter>(*this);
}

const Types::ReadWriterCompanion& Types::ReadWriter() const {
  // Threads that arrive while the companion is being made wait for it. If making it throws, the
  // flag stays unset and the next call tries again.
  std::call_once(readWriterOnce_, [this] { readWriterCompanion_ = std::make_unique<ReadWriterCompanion>(*this); });
  return *readWriterCompanion_;
}

const Types::ReaderCompanion& Types::Reader() const {
  std::call_once(readerOnce_, [this] { readerCompanion_ = std::make_unique<ReaderCompanion>(*this); });
  return *readerCompanion_;
}

// Each reader made here is a new, thin delegate over the same Value companion visitor, which it
// does not own.
Types::ReaderPtr<tolvo::Value> Types::JsValueR() const {
  return Reader().delegate<tolvo::Value>(core::unowned<core::Visitor>(tolvo::Value::companion()));
}

Types::WriterPtr<tolvo::Value> Types::JsValueW() const { return std::make_shared<JsValueWriter>(*this); }

// The static is initialised once even if several threads make the first call together.
const Types& default_() {
  // Never destroyed: members may be used until the process ends.
  static const Types* api = new Types();
  return *api;
}

namespace implicits {

// The empty object.
std::unique_ptr<core::ObjVisitor> UnitReader::visitObject(int, bool, int) {
  // Emptiness is judged by the keys that arrive, not by the announced length, which is ignored. An
  // object without members ends in visitEnd and gives the unit value; with one member, the key
  // itself is skipped and the visitKeyValue after it throws.
  class Empty final : public core::ObjVisitor {
   public:
    core::Visitor& subVisitor() override { return skip_; }
    core::Visitor& visitKey(int) override { return skip_; }
    void visitKeyValue(std::any) override { throw core::Abort("expected unit got dictionary with keys"); }
    void visitValue(std::any, int) override {}
    std::any visitEnd(int) override { return std::monostate{}; }

   private:
    core::NoOpVisitor skip_;
  };
  return std::make_unique<Empty>();
}

}  // namespace implicits
}  // namespace vestrel
