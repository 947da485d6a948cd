/*
 * Reads and writes a command result as a three-field object, with its output chunks as tagged
 * pairs. On reading, CommandResultReader maps a key to an index and the index to a field reader,
 * and the collected fields go to the function given to its base class. The chunks pass through an
 * ArrayReader to ChunkReader, whose Pair checks the tag and the element count. The writers produce
 * the same shape, and both directions leave the encoding of blocks to the read-writer passed in.
 */
#include "zarn/api/CommandResultFormat.hpp"

#include <string>
#include <vector>

#include "vestrel/implicits/CaseClassReader.hpp"
#include "vestrel/implicits/Readers.hpp"
#include "vestrel/implicits/Writers.hpp"

namespace zarn::api {
namespace {

using vestrel::core::Abort;
using vestrel::core::Visitor;
using BytesRW = std::shared_ptr<vestrel::ReadWriter<fenk::Bytes>>;
using Words = std::vector<std::string>;
using Chunks = std::vector<fenk::Chunk>;

// The position here is the field index used by keyToIndex, fieldName, fieldReader and the writer,
// so a change of order must be made in all of them.
constexpr const char* kFields[] = {"command", "exitCode", "chunks"};

// One chunk: ["Left", text] or ["Right", text].
class ChunkReader final : public vestrel::SimpleReader<fenk::Chunk> {
 public:
  ChunkReader(const vestrel::Types& api, BytesRW bytes) : api_(api), bytes_(std::move(bytes)) {}
  std::string expectedMsg() const override { return "chunk"; }
  // The announced length is ignored; Pair counts the elements that really arrive.
  std::unique_ptr<vestrel::core::ArrVisitor> visitArray(int, int) override { return std::make_unique<Pair>(*this); }

 private:
  class Pair final : public vestrel::core::ArrVisitor {
   public:
    explicit Pair(ChunkReader& owner) : owner_(owner) {}
    // Picks the reader by position: the tag is read as text, the block with the bytes read-writer.
    // The count advances only in visitValue, so a third element is refused here before it is read.
    Visitor& subVisitor() override {
      if (count_ == 0) return *owner_.api_.StringReader();
      if (count_ == 1) return *owner_.bytes_;
      throw Abort("expected a chunk of two elements");
    }
    void visitValue(std::any v, int) override {
      if (count_ == 0) {
        kind_ = std::any_cast<std::string>(std::move(v));
        // The tag is checked as soon as it arrives, which lets visitEnd treat anything but "Left"
        // as "Right".
        if (kind_ != "Left" && kind_ != "Right") throw Abort("expected Left or Right got " + kind_);
      } else {
        block_ = std::any_cast<fenk::Bytes>(std::move(v));
      }
      ++count_;
    }
    std::any visitEnd(int) override {
      // Catches arrays that end early: ["Left"] arrives here with a count of 1.
      if (count_ != 2) throw Abort("expected a chunk of two elements");
      return kind_ == "Left" ? fenk::Chunk(fenk::Left{block_}) : fenk::Chunk(fenk::Right{block_});
    }

   private:
    // Refers back to the ChunkReader, which must outlive the visit.
    ChunkReader& owner_;
    int count_ = 0;
    std::string kind_;
    fenk::Bytes block_;
  };

  // Held by reference, so the Types object must outlive this reader.
  const vestrel::Types& api_;
  BytesRW bytes_;
};

// Writes the pair that ChunkReader expects, with the tag first because the reader chooses by
// position.
class ChunkWriter final : public vestrel::Writer<fenk::Chunk> {
 public:
  ChunkWriter(const vestrel::Types& api, BytesRW bytes) : api_(api), bytes_(std::move(bytes)) {}
  std::any write(Visitor& out, const fenk::Chunk& chunk) const override {
    // The first alternative of the chunk variant is the left one; the tag and the std::get calls
    // below both depend on that order.
    const bool left = chunk.index() == 0;
    auto ctx = out.visitArray(2, -1);
    ctx->visitValue(api_.StringWriter()->write(ctx->subVisitor(), left ? "Left" : "Right"), -1);
    ctx->visitValue(bytes_->write(ctx->subVisitor(), left ? std::get<0>(chunk).bytes : std::get<1>(chunk).bytes), -1);
    return ctx->visitEnd(-1);
  }

 private:
  const vestrel::Types& api_;
  BytesRW bytes_;
};

class CommandResultReader final
    : public vestrel::implicits::CaseClassReader3V3<fenk::CommandResult, Words, std::int32_t, Chunks> {
 public:
  CommandResultReader(const vestrel::Types& api, BytesRW bytes)
      : CaseClassReader3V3(3, 7, true,
                           [](Words command, std::int32_t exitCode, Chunks chunks) {
                             // Receives the fields in index order and moves them into the result,
                             // so the lists are not copied.
                             return fenk::CommandResult(std::move(command), exitCode, std::move(chunks));
                           }),
        command_(api.StringReader()),
        exitCode_(api.IntReader()),
        chunks_(std::make_shared<ChunkReader>(api, std::move(bytes))) {}

 protected:
  int keyToIndex(std::string_view key) const override {
    for (int i = 0; i < 3; ++i) {
      if (key == kFields[i]) return i;
    }
    // A key that is not one of the three fields has no index.
    return -1;
  }
  std::string fieldName(int index) const override { return kFields[index]; }
  Visitor& fieldReader(int index) override {
    // Indexes follow kFields. The readers are members because they are returned by reference.
    if (index == 0) return command_;
    if (index == 1) return *exitCode_;
    return chunks_;
  }

 private:
  vestrel::implicits::ArrayReader<std::string> command_;
  std::shared_ptr<vestrel::Reader<std::int32_t>> exitCode_;
  vestrel::implicits::ArrayReader<fenk::Chunk> chunks_;
};

class CommandResultWriter final : public vestrel::Writer<fenk::CommandResult> {
 public:
  CommandResultWriter(const vestrel::Types& api, BytesRW bytes)
      : command_(api.StringWriter()), exitCode_(api.IntWriter()),
        chunks_(std::make_shared<ChunkWriter>(api, std::move(bytes))) {}
  std::any write(Visitor& out, const fenk::CommandResult& r) const override {
    // The announced size must match the number of key and value pairs written below.
    auto ctx = out.visitObject(3, true, -1);
    // Writes one key: the text goes to the key visitor, and its result is handed back to the
    // object. This has to come before the visitValue call of the same field.
    const auto key = [&](const char* name) { ctx->visitKeyValue(ctx->visitKey(-1).visitString(name, -1)); };
    key(kFields[0]);
    ctx->visitValue(command_.write(ctx->subVisitor(), r.command()), -1);
    key(kFields[1]);
    ctx->visitValue(exitCode_->write(ctx->subVisitor(), r.exitCode()), -1);
    key(kFields[2]);
    ctx->visitValue(chunks_.write(ctx->subVisitor(), r.chunks()), -1);
    return ctx->visitEnd(-1);
  }

 private:
  vestrel::implicits::ArrayWriter<std::string> command_;
  std::shared_ptr<vestrel::Writer<std::int32_t>> exitCode_;
  vestrel::implicits::ArrayWriter<fenk::Chunk> chunks_;
};

}  // namespace

// The api reference is kept inside the chunk reader, so it must remain valid as long as the
// returned reader is in use.
std::shared_ptr<vestrel::Reader<fenk::CommandResult>> commandResultReader(const vestrel::Types& api, BytesRW bytes) {
  return std::make_shared<CommandResultReader>(api, std::move(bytes));
}

std::shared_ptr<vestrel::Writer<fenk::CommandResult>> commandResultWriter(const vestrel::Types& api, BytesRW bytes) {
  return std::make_shared<CommandResultWriter>(api, std::move(bytes));
}

}  // namespace zarn::api
