#pragma once
// The outcome of running a command: its words, its exit code and its output as chunks of standard output
// (Left) and standard error (Right) in the order in which they arrived.

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fenk/ByteData.hpp"
#include "fenk/Bytes.hpp"

namespace fenk {

// A chunk of the first kind (standard output).
struct Left {
  Bytes bytes;
  bool operator==(const Left&) const = default;
};

// A chunk of the second kind (standard error).
struct Right {
  Bytes bytes;
  bool operator==(const Right&) const = default;
};

using Chunk = std::variant<Left, Right>;

class CommandResult {
 public:
  // Sorts the chunks by kind into out and err; a chunk of neither kind (a valueless variant) is refused
  // with std::invalid_argument.
  CommandResult(std::vector<std::string> command, std::int32_t exitCode, std::vector<Chunk> chunks);

  const std::vector<std::string>& command() const { return command_; }
  std::int32_t exitCode() const { return exitCode_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  const ByteData::Chunks& out() const { return out_; }
  const ByteData::Chunks& err() const { return err_; }

  // Compares command, exit code and chunks (kinds and blocks, in order); out and err follow from them.
  bool operator==(const CommandResult& other) const;
  std::size_t hashCode() const;
  // "Result of " + first word (+ "…" unless there is exactly one) + ": " + exit code + "\n" + every chunk
  // decoded on its own. An empty command has no first word: std::out_of_range.
  std::string toString() const;

  static constexpr int productArity() { return 3; }
  static std::string productPrefix() { return "CommandResult"; }
  // The field at the index (command, exitCode, chunks); any other index fails with std::out_of_range.
  std::any productElement(int index) const;

 private:
  std::vector<std::string> command_;
  std::int32_t exitCode_;
  std::vector<Chunk> chunks_;
  ByteData::Chunks out_;
  ByteData::Chunks err_;
};

}  // namespace fenk
