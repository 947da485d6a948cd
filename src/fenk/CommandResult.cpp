/*
 * Splits the output of a command into two streams and keeps the original sequence beside them. The
 * constructor walks the chunks in arrival order and copies each block into out_ or err_, while
 * chunks_ retains how the two kinds interleave. Equality, hash and text read the command, the exit
 * code and chunks_, so results with the same streams but another interleaving differ.
 */
#include "fenk/CommandResult.hpp"

#include <functional>
#include <stdexcept>

namespace fenk {
namespace {

const Bytes& blockOf(const Chunk& chunk) {
  return chunk.index() == 0 ? std::get<0>(chunk).bytes : std::get<1>(chunk).bytes;
}

}  // namespace

CommandResult::CommandResult(std::vector<std::string> command, std::int32_t exitCode, std::vector<Chunk> chunks)
    : command_(std::move(command)), exitCode_(exitCode), chunks_(std::move(chunks)) {
  for (const auto& chunk : chunks_) {
    // The index of a valueless variant is not 0, so the next line would take such a chunk for
    // standard error.
    if (chunk.valueless_by_exception()) throw std::invalid_argument("a command output chunk of neither kind");
    (chunk.index() == 0 ? out_ : err_).chunks.push_back(blockOf(chunk));
  }
}

bool CommandResult::operator==(const CommandResult& other) const {
  return this == &other ||
         (exitCode_ == other.exitCode_ && command_ == other.command_ && chunks_ == other.chunks_);
}

std::size_t CommandResult::hashCode() const {
  std::size_t h = std::hash<std::string>{}("CommandResult");
  for (const auto& word : command_) h = h * 31 + std::hash<std::string>{}(word);
  h = h * 31 + static_cast<std::size_t>(exitCode_);
  // Doubling keeps the kinds apart: equal bytes with hash h add 2h as standard output and 2h + 1
  // as standard error.
  for (const auto& chunk : chunks_) h = h * 31 + blockOf(chunk).hashCode() * 2 + chunk.index();
  return h;
}

std::string CommandResult::toString() const {
  if (command_.empty()) throw std::out_of_range("head of empty list");
  std::string text = "Result of " + command_.front();
  // The words {"ls", "-l"} with exit code 0 give the first line "Result of ls…: 0".
  if (command_.size() != 1) text += "\u2026";
  text += ": " + std::to_string(exitCode_) + "\n";
  for (const auto& chunk : chunks_) text += blockOf(chunk).toString();
  return text;
}

std::any CommandResult::productElement(int index) const {
  switch (index) {
    case 0: return command_;
    case 1: return exitCode_;
    case 2: return chunks_;
    default: throw std::out_of_range(std::to_string(index));
  }
}

}  // namespace fenk
