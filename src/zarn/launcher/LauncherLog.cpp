/*
 * Folds repeating messages as they arrive. While a cycle runs, add only counts and remembers; when
 * it breaks, add writes the lines from repetitionLines through append, which fills the head and
 * then a sliding tail. lines adds the summary of a cycle still running to its result without
 * ending that cycle.
 */
#include "zarn/launcher/LauncherLog.hpp"

#include "zarn/launcher/ZarnLauncherMain.hpp"

namespace zarn::launcher {

namespace {

// The "yyyy-MM-ddTHH:mm:ssZ " in front of a stamped line.
std::string stampOf(const std::string& line) { return line.substr(0, line.find(' ') + 1); }

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void LauncherLog::add(const std::string& message) {
  Entry entry{message, timestampedLogLine(message)};
  auto remember = [this](Entry e) {
    recent_.push_back(std::move(e));
    if (recent_.size() > maxCycle) recent_.pop_front();
  };
  if (cycle_ > 0) {
    // The message one cycle back is the one that continues the repetition.
    if (recent_[recent_.size() - cycle_].message == message) {
      ++repeated_;
      remember(std::move(entry));
      return;
    }
    // Has to run before the counters are reset and the new message is remembered, as
    // repetitionLines counts back from the end of recent_.
    for (auto& line : repetitionLines()) append(std::move(line));
    cycle_ = 0;
    repeated_ = 0;
  }
  // The nearest match sets the cycle length: after A, B a new A matches at length 2, so B must
  // come next to continue.
  for (std::size_t length = 1; length <= recent_.size(); ++length) {
    if (recent_[recent_.size() - length].message == message) {
      cycle_ = length;
      repeated_ = 1;
      remember(std::move(entry));
      return;
    }
  }
  append(entry.line);
  remember(std::move(entry));
}

std::vector<std::string> LauncherLog::repetitionLines() const {
  std::vector<std::string> out;
  if (cycle_ == 0) return out;
  // With a cycle of 2 and 5 repeated messages, this gives 2 whole cycles and 1 message written out
  // in full.
  const std::size_t cycles = repeated_ / cycle_;
  const std::size_t begun = repeated_ % cycle_;
  if (cycles > 0) {
    // Stamped with the time of the last repeated message that it stands for.
    const std::string& last = recent_[recent_.size() - 1 - begun].line;
    out.push_back(stampOf(last) + "(the last " + plural(cycle_, "line", "lines") + " repeated " +
                  plural(cycles, "more time", "more times") + ")");
  }
  for (std::size_t i = begun; i > 0; --i) out.push_back(recent_[recent_.size() - i].line);
  return out;
}

void LauncherLog::append(std::string line) {
  if (head_.size() < headLines) {
    head_.push_back(std::move(line));
    return;
  }
  tail_.push_back(std::move(line));
  // With head and tail full at 5000 lines, the next one drops the oldest tail line and is counted
  // as left out.
  if (tail_.size() > tailLines) {
    tail_.pop_front();
    ++leftOut_;
  }
}

std::vector<std::string> LauncherLog::lines() const {
  std::vector<std::string> out(head_.begin(), head_.end());
  if (leftOut_ > 0) out.push_back("(" + plural(leftOut_, "line", "lines") + " left out)");
  out.insert(out.end(), tail_.begin(), tail_.end());
  for (auto& line : repetitionLines()) out.push_back(std::move(line));
  return out;
}

}  // namespace zarn::launcher
