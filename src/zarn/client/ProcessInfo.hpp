#pragma once
// Process identity on Linux, read from /proc: whether a process with an id lives, and its start time.
//
// The start time in milliseconds is the number that process-id lock files carry. The engine computes its own
// number the same way, so this formula must not change:
//   boot time in seconds ("btime" of /proc/stat) * 1000
//   + start time in clock ticks (field 22 of /proc/<pid>/stat) * 1000 / clock ticks per second
// with integer division.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace zarn::client {

// What /proc/<pid>/stat says about a process at one moment.
struct ProcessStat {
  char state = '?';                 // field 3: R, S, D, Z (zombie), X (dead), ...
  std::uint64_t startTicks = 0;     // field 22: start after boot, in clock ticks

  // A zombie or a dead process has ended, even though its entry is still there.
  bool ended() const { return state == 'Z' || state == 'X'; }
};

struct ProcessInfo {
  // The process's stat line, or nothing when no process with that id exists (ids below 1 never do).
  // Throws IOError when the entry exists but cannot be read or understood.
  static std::optional<ProcessStat> stat(std::int64_t pid);

  // True when a process with that id exists and has not ended.
  static bool isAlive(std::int64_t pid);

  // The start time in milliseconds (see above) of a process that exists, or nothing.
  static std::optional<std::int64_t> startTimeMillis(std::int64_t pid);

  // Start ticks in milliseconds by the formula above. The boot time is read once per process.
  static std::int64_t toMillis(std::uint64_t startTicks);

  // The boot time in seconds since the epoch, the "btime" of /proc/stat; found once per process.
  static std::int64_t bootTimeSeconds();
  // The same read from /proc/stat itself.
  static std::int64_t bootTimeFromProcStat();
};

}  // namespace zarn::client
