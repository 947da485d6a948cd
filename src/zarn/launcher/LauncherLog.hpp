#pragma once
// The launcher's in-memory debug log: timestamped lines, in the order logged, that only the error log shows.
//
// It stays small whatever the client run does. A check that is retried every millisecond logs the same few
// messages thousands of times: a cycle of up to maxCycle messages that repeats is kept once, followed by one
// line that counts the repetitions. And at most headLines + tailLines lines are kept: the first and the
// latest ones, with a line that counts the lines left out between them.

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zarn::launcher {

class LauncherLog {
 public:
  static constexpr std::size_t maxCycle = 8;
  static constexpr std::size_t headLines = 1000;
  static constexpr std::size_t tailLines = 4000;

  // Appends the message, stamped with the current instant (timestampedLogLine).
  void add(const std::string& message);

  // The lines, each without a line end.
  std::vector<std::string> lines() const;

 private:
  struct Entry {
    std::string message;
    std::string line;  // with its stamp
  };

  void append(std::string line);
  // The lines that stand for the repetition under way: the count of whole cycles, then the messages of
  // the cycle that was begun.
  std::vector<std::string> repetitionLines() const;

  std::vector<std::string> head_;
  std::deque<std::string> tail_;
  std::size_t leftOut_ = 0;

  std::deque<Entry> recent_;  // the last maxCycle messages, also those that were not kept as lines
  std::size_t cycle_ = 0;     // length of the repeating cycle under way, 0 when none
  std::size_t repeated_ = 0;  // messages of that cycle seen again since it began repeating
};

}  // namespace zarn::launcher
