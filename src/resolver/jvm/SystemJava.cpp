#include "resolver/jvm/SystemJava.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Environment.hpp"
#include "platform/Errors.hpp"
#include "platform/Process.hpp"
#include "platform/Text.hpp"
#include "resolver/jvm/JvmErrors.hpp"

namespace resolver::jvm {

std::optional<std::string> javaHomeFromSettings(std::string_view output) {
  static constexpr std::string_view key = "java.home = ";
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    // Leading blanks are skipped, so "    java.home = /opt/jdk" gives "/opt/jdk"; a line with
    // nothing after the key is passed over.
    if (first != std::string_view::npos && line.substr(first, key.size()) == key) {
      std::string_view value = line.substr(first + key.size());
      if (!value.empty()) return std::string(value);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> javaOnSearchPath() {
  // As the C library's spawn looks a program up.
  const std::string path = platform::env::get("PATH").value_or("/bin:/usr/bin");
  for (std::string_view folder : platform::text::split(path, ':')) {
    std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : std::string(folder)) / "java";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

namespace {

// What "java -XshowSettings:properties -version" prints is a few KiB within a second or two; a program that
// prints more, or takes far longer, is stopped.
constexpr std::size_t kMaxSettingsOutput = 1 << 20;
constexpr std::chrono::seconds kMaxSettingsTime{120};

// The program's standard error to its end, within the bounds; the program is killed when it exceeds them, or
// when its output cannot be read.
std::string settingsOutput(platform::Process& java) {
  const auto deadline = std::chrono::steady_clock::now() + kMaxSettingsTime;
  std::string output;
  char buffer[8192];
  std::string stopped;  // why the program is stopped, once it is
  while (stopped.empty()) {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      stopped = "did not tell its settings within " + std::to_string(kMaxSettingsTime.count()) + " s";
      break;
    }
    pollfd pfd{java.stderrFd(), POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    const ssize_t n = ready > 0 ? ::read(java.stderrFd(), buffer, sizeof buffer) : 0;
    if ((ready < 0 || n < 0) && errno == EINTR) continue;
    if (ready == 0) continue;  // the time is up: the next look at the clock says so
    if (ready < 0 || n < 0) {
      stopped = std::string("gave an answer that could not be read: ") + std::strerror(errno);
    } else if (n == 0) {
      return output;
    } else if (output.size() + static_cast<std::size_t>(n) > kMaxSettingsOutput) {
      stopped = "printed more than 1 MiB when asked for its settings";
    } else {
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::kill(java.pid(), SIGKILL);
  java.waitFor();
  throw SystemJvmNotFoundError("The java program on the executable search path " + stopped);
}

}  // namespace

std::optional<std::string> systemJavaHome() {
  if (auto home = platform::env::get("JAVA_HOME"); home && !home->empty()) return home;
  platform::ProcessSpec spec;
  spec.argv = {"java", "-XshowSettings:properties", "-version"};
  spec.in = platform::Redirect::discard();
  spec.out = platform::Redirect::discard();
  spec.err = platform::Redirect::pipe();
  std::optional<platform::Process> java;
  try {
    java.emplace(platform::Process::start(spec));
  } catch (const platform::IOError&) {
    return std::nullopt;  // no java program to ask
  }
  std::string settings = settingsOutput(*java);
  java->waitFor();
  return javaHomeFromSettings(settings);
}

}  // namespace resolver::jvm
