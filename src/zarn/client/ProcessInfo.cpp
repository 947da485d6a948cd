#include "zarn/client/ProcessInfo.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Errors.hpp"
#include "platform/Files.hpp"
#include "platform/Lazy.hpp"

namespace zarn::client {

namespace {

// Splits off the next blank-separated field of a /proc stat line.
std::string_view nextField(std::string_view& rest) {
  std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  std::size_t end = rest.find(' ');
  std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return field;
}

template <typename T>
bool parseNumber(std::string_view text, T& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::int64_t clockTicksPerSecond() {
  static const long ticks = ::sysconf(_SC_CLK_TCK);
  if (ticks <= 0) throw platform::IOError("sysconf(_SC_CLK_TCK): no clock tick rate");
  return ticks;
}

std::int64_t readBootTime() {
  std::string stat = platform::files::read("/proc/stat");
  std::string_view text = stat;
  std::size_t at = text.starts_with("btime ") ? 0 : text.find("\nbtime ");
  if (at == std::string_view::npos) throw platform::IOError("/proc/stat: no btime line");
  if (at != 0) ++at;
  std::string_view rest = text.substr(at + 6);
  rest = rest.substr(0, rest.find('\n'));
  std::int64_t seconds = 0;
  if (!parseNumber(nextField(rest), seconds)) throw platform::IOError("/proc/stat: unreadable btime line");
  return seconds;
}

// The kernel computes the "btime" of /proc/stat as the wall clock less the time since boot
// (CLOCK_REALTIME - CLOCK_BOOTTIME, in whole seconds), and the clocks give that without the file, which costs
// tens of microseconds to read (it sums the counters of every processor). The wall clock is read between
// two readings of the boot clock, so the difference lies between the two differences; should they fall in
// different seconds, the file decides.
std::optional<std::int64_t> bootTimeFromClocks() {
  constexpr std::int64_t kNanos = 1000000000;
  auto nanos = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * kNanos + t.tv_nsec; };
  auto floorSeconds = [&](std::int64_t ns) { return ns >= 0 ? ns / kNanos : -((-ns + kNanos - 1) / kNanos); };
  timespec before{}, wall{}, after{};
  if (::clock_gettime(CLOCK_BOOTTIME, &before) != 0 || ::clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
      ::clock_gettime(CLOCK_BOOTTIME, &after) != 0) {
    return std::nullopt;
  }
  const std::int64_t latest = floorSeconds(nanos(wall) - nanos(before));
  const std::int64_t earliest = floorSeconds(nanos(wall) - nanos(after));
  if (latest != earliest) return std::nullopt;
  return latest;
}

}  // namespace

std::int64_t ProcessInfo::bootTimeSeconds() {
  static const platform::Lazy<std::int64_t> bootTime([] {
    if (std::optional<std::int64_t> fromClocks = bootTimeFromClocks()) return *fromClocks;
    return readBootTime();
  });
  return bootTime.get();
}

std::int64_t ProcessInfo::bootTimeFromProcStat() { return readBootTime(); }

std::int64_t ProcessInfo::toMillis(std::uint64_t startTicks) {
  std::int64_t ticks = static_cast<std::int64_t>(startTicks);
  return bootTimeSeconds() * 1000 + ticks * 1000 / clockTicksPerSecond();
}

std::optional<ProcessStat> ProcessInfo::stat(std::int64_t pid) {
  if (pid < 1 || pid > INT_MAX) return std::nullopt;
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ESRCH) return std::nullopt;
    platform::throwErrno(path);
  }
  // The line is far shorter than this: the command name is at most 64 bytes, the rest are numbers.
  char buf[2048];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  int readErr = errno;
  ::close(fd);
  if (n < 0) {
    if (readErr == ESRCH) return std::nullopt;  // the process went away after the open
    platform::throwErrno(path, readErr);
  }
  std::string_view line(buf, static_cast<std::size_t>(n));
  // The command name (field 2) is in parentheses and may itself hold blanks and parentheses:
  // the fields go on after its last closing parenthesis.
  std::size_t close = line.rfind(')');
  if (close == std::string_view::npos) throw platform::IOError(path + ": unreadable content");
  std::string_view rest = line.substr(close + 1);
  ProcessStat result;
  std::string_view state = nextField(rest);  // field 3
  if (state.size() != 1) throw platform::IOError(path + ": unreadable content");
  result.state = state[0];
  std::string_view field;
  for (int index = 4; index <= 22; ++index) field = nextField(rest);
  if (!parseNumber(field, result.startTicks)) throw platform::IOError(path + ": unreadable content");
  return result;
}

bool ProcessInfo::isAlive(std::int64_t pid) {
  auto s = stat(pid);
  return s && !s->ended();
}

std::optional<std::int64_t> ProcessInfo::startTimeMillis(std::int64_t pid) {
  auto s = stat(pid);
  if (!s) return std::nullopt;
  return toMillis(s->startTicks);
}

}  // namespace zarn::client
